#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The packages are the same bytes when built again in another folder: the .deb of
# linux-release and the zips of windows-x86_64 and windows-i686.
#
#   reproducible.sh build FOLDER     builds the three again, each in FOLDER/<preset> (the
#                                    programs only, no tests), and packs them there
#   reproducible.sh compare FOLDER   compares each package there with build/<preset>'s,
#                                    byte for byte (diffoscope's report where they differ,
#                                    if it is installed)
set -euo pipefail
cd "$(dirname "$0")/../.."
fail() { echo "reproducibility: $*" >&2; exit 1; }
[ $# -eq 2 ] || fail "usage: $0 build|compare FOLDER"
second=$(realpath -m "$2")
presets="linux-release windows-x86_64 windows-i686"
case $1 in
build)
  for preset in $presets; do
    dir=$second/$preset
    # The same configuration as the preset's, without the tests; cpack then installs what
    # was built without building everything again.
    cmake --preset "$preset" -B "$dir" -DMURVEL_BUILD_TESTS=OFF \
      -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
    cmake --build "$dir" -j"${MURVEL_JOBS:-2}"
    rm -rf "$dir/packages"
    (cd "$dir" && cpack >/dev/null)
  done
  ;;
compare)
  status=0
  for preset in $presets; do
    for first in build/"$preset"/packages/*.deb build/"$preset"/packages/*.zip; do
      [ -e "$first" ] || continue
      again=$second/$preset/packages/$(basename "$first")
      [ -f "$again" ] || fail "no $again: run $0 build $2 first"
      if cmp -s "$first" "$again"; then
        echo "$(sha256sum "$first" | cut -c1-64)  $(basename "$first"): the same in both builds"
      else
        status=1
        echo "reproducibility: $first and $again differ" >&2
        if command -v diffoscope >/dev/null; then
          diffoscope --text - "$first" "$again" | head -n 80 >&2 || true
        else
          cmp "$first" "$again" >&2 || true
        fi
      fi
    done
  done
  exit $status
  ;;
*) fail "usage: $0 build|compare FOLDER" ;;
esac
