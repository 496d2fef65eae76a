// An AppleMIDI session initiator written elsewhere (the npm package
// rtpmidi), for the network tests: it invites the listener at HOST PORT,
// waits until the session is up (both ports accepted, the clocks
// synchronised), sends each MIDI message given in hex, one a packet, ends the
// session and exits. With --wait-for-lines it sends each message only once a
// line has come on its standard input, so that a test can hold sessions open.
//
//   node invite.js [--name NAME] [--timeout SECONDS] [--wait-for-lines] HOST PORT "F0 7F ... F7"...
//
// Prints "session up ..." when the session is up, "sent N" after the Nth
// message and "ended" at the end. Exit status: 0 sent; 1 no session within
// the time limit (20 s unless given), or standard input closed early; 2 wrong
// arguments; 3 the invitation was declined.

'use strict';

// rtpmidi says on loading that it has no mDNS module: it needs none here.
const readline = require('readline');
const logger = require('rtpmidi/src/logger');

logger.silent = true;
const { Session } = require('rtpmidi');

logger.silent = false;
logger.level = 'warn';

function usage(problem) {
  process.stderr.write(`invite.js: ${problem}\n`
    + 'usage: node invite.js [--name NAME] [--timeout SECONDS] [--wait-for-lines] HOST PORT "F0 7F ... F7"...\n');
  process.exit(2);
}

function parseArguments(args) {
  const options = { name: 'rtpmidi peer', timeout: 20, waitForLines: false };
  const rest = [];

  for (let i = 0; i < args.length; i += 1) {
    if (args[i] === '--wait-for-lines') {
      options.waitForLines = true;
    } else if (args[i] === '--name' || args[i] === '--timeout') {
      if (i + 1 >= args.length) usage(`${args[i]} needs a value`);
      options[args[i].slice(2)] = args[i + 1];
      i += 1;
    } else {
      rest.push(args[i]);
    }
  }

  if (rest.length < 3) usage('a host, a port and at least one message are needed');

  [options.host, options.port] = rest;
  options.port = Number(options.port);
  options.timeout = Number(options.timeout);
  if (!Number.isInteger(options.port) || options.port <= 0 || options.port > 65534) usage(`no port: ${rest[1]}`);
  if (!(options.timeout > 0)) usage(`no time limit: ${options.timeout}`);

  options.messages = rest.slice(2).map((hex) => {
    const bytes = hex.trim().split(/\s+/).map((byte) => Number.parseInt(byte, 16));
    if (bytes.some((byte) => !(byte >= 0 && byte <= 0xff))) usage(`not hex bytes: ${hex}`);
    return Buffer.from(bytes);
  });

  return options;
}

// Binds both UDP sockets of a session, of the host's IP version, to an even
// port pair that is free, starting somewhere at random so that several peers
// at once seldom meet.
function startSession(name, ipVersion, attempt = 0) {
  const port = 20000 + 2 * Math.floor(Math.random() * 10000);
  const session = new Session(port, name, name, undefined, false, ipVersion);

  return new Promise((resolve, reject) => {
    session.once('ready', () => resolve(session));
    session.once('error', (error) => {
      session.controlChannel.close();
      session.messageChannel.close();
      if (attempt < 20) resolve(startSession(name, ipVersion, attempt + 1));
      else reject(error);
    });
    session.start();
  });
}

function isUp(stream) {
  return stream.rinfo2 !== null && stream.latency !== null && stream.timeDifference !== null;
}

function send(stream, session, data) {
  return new Promise((resolve) => {
    stream.sendMessage({ timestamp: session.now(), commands: [{ deltaTime: 0, data }] }, resolve);
  });
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const session = await startSession(options.name, options.host.includes(':') ? 6 : 4);
  const target = `${options.host}:${options.port}`;

  session.on('controlMessage', (message) => {
    if (message.command === 'invitation_rejected') {
      process.stderr.write(`invite.js: ${target} declined the invitation\n`);
      process.exit(3);
    }
  });

  session.connect({ address: options.host, port: options.port });
  const stream = session.streams[session.streams.length - 1];
  const deadline = Date.now() + options.timeout * 1000;

  while (!isUp(stream)) {
    if (Date.now() > deadline) {
      process.stderr.write(`invite.js: no session with ${target} within ${options.timeout} s`
        + ` (control port ${stream.rinfo1 ? 'accepted' : 'not answered'},`
        + ` data port ${stream.rinfo2 ? 'accepted' : 'not answered'},`
        + ` clocks ${stream.latency !== null ? 'synchronised' : 'not synchronised'})\n`);
      process.exit(1);
    }
    // eslint-disable-next-line no-await-in-loop
    await new Promise((resolve) => { setTimeout(resolve, 20); });
  }

  // rtpmidi keeps the name's closing zero byte.
  process.stdout.write(`session up with "${stream.name.replace(/\0+$/, '')}" at ${target}, local port ${session.port}\n`);
  const lines = options.waitForLines ? readline.createInterface({ input: process.stdin })[Symbol.asyncIterator]() : null;

  for (let i = 0; i < options.messages.length; i += 1) {
    // eslint-disable-next-line no-await-in-loop
    if (lines && (await lines.next()).done) {
      process.stderr.write('invite.js: standard input closed before every message was sent\n');
      process.exit(1);
    }
    // eslint-disable-next-line no-await-in-loop
    await send(stream, session, options.messages[i]);
    process.stdout.write(`sent ${i + 1}\n`);
  }

  session.end(() => {
    process.stdout.write('ended\n');
    process.exit(0);
  });
}

main().catch((error) => {
  process.stderr.write(`invite.js: ${error.stack || error}\n`);
  process.exit(1);
});
