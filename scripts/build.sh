#!/usr/bin/env bash
# Configures (once) and builds the whole project with CMake and Ninja into build/ (or $BUILD_DIR).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

BUILD_DIR=${BUILD_DIR:-build}
# Under CI every compiler warning fails the build.
WERROR=OFF
[ "${CI:-}" = true ] && WERROR=ON
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Debug}" \
    -DSEO_WARNINGS_AS_ERRORS="$WERROR"
else
  cmake -S . -B "$BUILD_DIR" -DSEO_WARNINGS_AS_ERRORS="$WERROR" >/dev/null
fi
cmake --build "$BUILD_DIR" -j"$(nproc)"
