# What the test command's steps run that is more than one script: sourced by
# tests/steps/step, which runs one step. When each step runs, and beside what,
# is in tests/steps/CMakeLists.txt. Needs $root (the tree) and $build (its
# build folder).
# shellcheck disable=SC2154  # both set by tests/steps/step

# Every package that a build compiles against, native and cross, installed at
# once before the first compile. Installing the arm64 -dev packages later would
# upgrade their amd64 twins (multiarch needs both at one version), changing the
# system headers under the builds already made, so that the next run, even in
# a fresh clone, would find little in the compiler cache.
build_dependencies()
{
    # shellcheck source=scripts/build-packages.bash
    source "$root/scripts/build-packages.bash"
    # shellcheck source=scripts/cross-arm64.bash
    source "$root/scripts/cross-arm64.bash"
    local arm64_packages=("${cross_packages[@]}")
    # shellcheck source=scripts/cross-win64.bash
    source "$root/scripts/cross-win64.bash"
    "$root/scripts/ensure-packages" "${build_packages[@]}" "${arm64_packages[@]}" "${cross_packages[@]}"
}

# Every shell script of the project: those with a shell's #! line, and the
# sourced libraries (*.bash). Run from the top, where sourced paths resolve.
lint_scripts()
{
    "$root/scripts/ensure-packages" shellcheck
    local file scripts=()

    while IFS= read -r file; do
        if [[ $file == *.bash ]] || head -n 1 "$root/$file" | grep -qE '^#!.*[/ ](ba)?sh$'; then
            scripts+=("$file")
        fi
    done < <(git -C "$root" ls-files)

    echo "shellcheck: ${#scripts[@]} scripts"
    (cd "$root" && shellcheck -x "${scripts[@]}")
}

# Runs COMMAND in a network namespace of its own with loopback up: the ports
# that tests bind are theirs alone, beside the other steps' tests and those
# of another run of the test command on the same machine.
in_own_network() # COMMAND...
{
    "$root/scripts/ensure-packages" iproute2 util-linux
    # shellcheck disable=SC2016  # expanded by the shell inside the namespace
    unshare --net /bin/bash -c 'ip link set lo up && exec "$@"' bash "$@"
}

# Builds the test programs into a configuration of their own and runs them,
# as many at once as there are cores (the step has them all); with a label,
# only the tests that carry it, and none found is a failure.
unit_tests()
{
    local dir=$1 label=$2; shift 2
    local targets=(CuelanternTests CuelanternThreadTests)
    [[ -z $label ]] || targets=(CuelanternThreadTests)
    "$root/scripts/build" "$dir" "$@" -- "${targets[@]}" &&
        in_own_network ctest --test-dir "$dir" -j "$(nproc)" --output-on-failure --timeout 300 --no-tests=error ${label:+-L "$label"}
}

release_build()  { "$root/scripts/build" "$build/release"; }
plain_tests()    { in_own_network ctest --test-dir "$build/release" --output-on-failure --timeout 300 --no-tests=error; }

# Both sanitized builds are Debug builds whose framework modules are compiled
# alike, so that the second takes them from the compiler cache.
sanitized_tests()
{
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        unit_tests "$build/asan" "" -DCMAKE_BUILD_TYPE=Debug -DCUELANTERN_SANITIZE=address,undefined \
                   -DCUELANTERN_BENCHMARKS=OFF
}

threaded_tests()
{
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        unit_tests "$build/tsan" threads -DCMAKE_BUILD_TYPE=Debug -DCUELANTERN_SANITIZE=thread \
                   -DCUELANTERN_BENCHMARKS=OFF
}

# Debian 13 (trixie): the same tree built in a clean root of it, with its
# compiler and JUCE 8, through the same compiler cache.
in_debian13()    { "$root/tests/debian13/run" "$@"; }
debian13_build() { in_debian13 scripts/build build/debian13; }
debian13_tests() { in_debian13 ctest --test-dir build/debian13 --output-on-failure --timeout 300 --no-tests=error; }

# The arm64 build (Raspberry Pi OS and other arm64 Debian systems), cross
# built once; its programs run under qemu-user.
arm64_build()    { "$root/scripts/build" --arch arm64 "$build/arm64"; }
arm64_tests()    { in_own_network ctest --test-dir "$build/arm64" --output-on-failure --timeout 600 --no-tests=error; }

# The Windows build, cross built once with MinGW-w64; its programs run under
# Wine, each test program in the build folder's own headless prefix.
win64_build()    { "$root/scripts/build" --arch win64 "$build/win64"; }
win64_tests()    { in_own_network ctest --test-dir "$build/win64" -j "$(nproc)" --output-on-failure --timeout 300 --no-tests=error; }

# No test or benchmark may read or write the settings of whoever runs them:
# the program's settings file (or its absence) is the same after the run as
# before it. The run starts before any build can say where that file is, so
# every file under the runner's ~/.config is recorded then (its change time
# moves with any write, and no program can set it back), and at the end the
# file that the program's facts name is compared with its record.
runner_config=$HOME/.config
runner_settings_record=$build/steps/runner-settings

config_files() # [FILE...]: PATH<TAB>state, one a line; all under ~/.config when none is named
{
    (($#)) || set -- "$runner_config"
    find "$@" -type f -printf '%p\tchanged %C@, modified %T@, %s bytes\n' 2>/dev/null | sort
}

record_runner_settings()
{
    config_files >"$runner_settings_record"
    echo "$(wc -l <"$runner_settings_record") files under $runner_config recorded"
}

runner_settings_untouched()
{
    local facts settings before now
    facts=$("$build/release/tests/tools/FacePainter" --facts) || { echo "no facts from the build's FacePainter" >&2; return 1; }
    settings=$HOME/$(sed -n 's/^settings_file=//p' <<<"$facts")
    [[ $settings == "$runner_config"/* ]] || { echo "$settings is not under $runner_config, which was recorded" >&2; return 1; }
    before=$(awk -F'\t' -v file="$settings" '$1 == file { print $2 }' "$runner_settings_record")
    now=$(config_files "$settings" | cut -f2)
    echo "$settings before: ${before:-no file}; after: ${now:-no file}"
    [[ $now == "$before" ]] || { echo "$settings changed during the run" >&2; return 1; }
}
