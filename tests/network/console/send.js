// Sends MIDI Show Control over Ethernet as an MA Lighting console does, with
// the npm package mamsc: one goto (a Go of CUE on executor EXEC) to PORT at
// ADDRESS, which mamsc broadcasts to when it ends in 255. Prints the MIDI
// message of each datagram that it sent, as "sent HEX BYTES", so that a test
// can paint the face that message should show.
//
//   node send.js PORT ADDRESS CUE EXEC
'use strict'

const dgram = require('dgram')
const mamsc = require('mamsc')

const [port, address, cue, exec] = process.argv.slice(2)

if (exec === undefined) {
  console.error('usage: node send.js PORT ADDRESS CUE EXEC')
  process.exit(2)
}

// The datagrams as mamsc hands them to its socket: the 12 bytes of header
// and length, then the message.
const send = dgram.Socket.prototype.send
dgram.Socket.prototype.send = function (buffer, ...rest) {
  const hex = Array.from(buffer.subarray(12), byte => byte.toString(16).toUpperCase().padStart(2, '0'))
  console.log('sent ' + hex.join(' '))
  return send.call(this, buffer, ...rest)
}

const transmitter = mamsc.out(Number(port), address)
transmitter.on('error', error => {
  console.error('mamsc: ' + error.message)
  process.exit(1)
})
transmitter.on('ready', () => {
  transmitter.goto(cue, exec)
  setTimeout(() => transmitter.close(), 200)
})
