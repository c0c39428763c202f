# The common start of the legs that test the installed tools (sourced, from
# the repository's root): the packages, the `build/` tree built (made when
# missing), and the tools installed into a scratch prefix, $work/inst, with
# $bin its bin/ folder. $work goes when the leg ends; $leg_start and $jobs are
# for the leg's own use.
leg_start=$(date +%s.%N)
jobs="${VORN_CI_JOBS:-$(nproc)}"

bash .ci/install.sh

if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DVORN_WERROR=ON
fi
cmake --build build -j "$jobs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install build --prefix "$work/inst" >/dev/null
bin="$work/inst/bin"
test -x "$bin/vorn" && test -x "$bin/vorn-mesh"
