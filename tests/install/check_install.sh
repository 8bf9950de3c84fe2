#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as another project would: every
# installed header compiles on its own, a CMake project finds the package, a plain compiler
# call builds through pkg-config, the installed libraries carry no path into the build
# tree, and a moved installation still runs.
# Arguments: <build folder> <folder of the consumer sources> [extra compiler flags]
set -euo pipefail
build=$1
sources=$2
flags=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

step() { echo "== $*"; }
fail() { echo "FAIL: $*"; exit 1; }

step "no test hooks installed"
if find "$prefix/include" -name '*_test.h' -o -name 'test_hooks.h' | grep -q .; then
  fail "test-hook headers were installed"
fi

step "every header compiles alone with only the installed include folder"
while IFS= read -r header; do
  name=${header#"$prefix/include/"}
  echo "#include <$name>" | g++ -std=c++20 $flags -fsyntax-only -I"$prefix/include" -x c++ - \
    || fail "$name does not compile as C++"
  # A header written for C says so with its extern "C" guard; it must compile as C too.
  if grep -q '__cplusplus' "$header" && grep -q 'extern "C"' "$header"; then
    echo "#include <$name>" | gcc -std=c11 $flags -fsyntax-only -I"$prefix/include" -x c - \
      || fail "$name does not compile as C"
  fi
done < <(find "$prefix/include" -name '*.h' | sort)

step "no path into the build tree"
buildpath=$(cd "$build" && pwd)
for lib in "$prefix"/lib/*.so* "$prefix"/bin/*; do
  [ -L "$lib" ] && continue
  if readelf -d "$lib" | grep -E 'RUNPATH|RPATH' | grep -qF "$buildpath"; then
    fail "$(basename "$lib") points into the build tree"
  fi
done

step "a CMake project with find_package(kvsystem)"
cmake -S "$sources" -B "$work/cmake-consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$work/cmake-consumer" >/dev/null
"$work/cmake-consumer/heap_errors"
"$work/cmake-consumer/dimension"

step "a plain compiler call with pkg-config"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
gcc $flags "$sources/heap_errors.c" -o "$work/heap_errors_pc" \
  $(pkg-config --cflags --libs KVHEAP32 kveh) -Wl,-rpath,"$prefix/lib"
"$work/heap_errors_pc"
g++ -std=c++20 $flags "$sources/dimension.cpp" -o "$work/dimension_pc" \
  $(pkg-config --cflags --libs kvedm kvkdm) -Wl,-rpath,"$prefix/lib"
"$work/dimension_pc"

step "a moved installation still runs its programs"
mv "$prefix" "$work/moved"
"$work/moved/bin/kv-memory-demo" >/dev/null
echo "install checks passed"
