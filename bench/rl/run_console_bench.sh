#!/bin/sh
# usage: run_console_bench.sh BUILD_DIR
# Runs the console frame bench under a private Xvfb with Mesa's software GL.
set -eu
build=${1:?build directory}
bin="$build/bench/rl/rl_console_frame"
res="$build/bin/resources"
# The shader is a source file; the generated ones are in the build.
src_res="$(cd "$(dirname "$0")/../.." && pwd)/resources"
mkdir -p "$res/shaders/330"
cp "$src_res/shaders/330/crt.fs" "$res/shaders/330/crt.fs"
export LIBGL_ALWAYS_SOFTWARE=1
xvfb-run -a -s "-screen 0 1024x768x24" "$bin" frames 300 "$res"
xvfb-run -a -s "-screen 0 1024x768x24" "$bin" idle 10 "$res"
