# Sourced by fuzz.sh and sanitize.sh: the instrumented build folder (clang, ASan and UBSan) and its
# compiler-cache settings; instrumented_configure makes the folder on first use.
BUILD_DIR="${CORVANE_FUZZ_BUILD_DIR:-build-fuzz}"
JOBS="${CORVANE_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
# The line tables name the build folder; leaving it out of the cache key lets clones share hits.
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
instrumented_configure() {
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_FUZZ=ON >/dev/null
  fi
}
