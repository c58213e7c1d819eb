# SPDX-License-Identifier: MIT
# Sourced by test.sh and run.sh: installs the Debian packages Murvel needs when any is missing.
murvel_packages_build="cmake g++ make pkg-config libpng-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core libsdl2-dev libx11-dev libwayland-dev scdoc"
# murvel-lab: its options (CLI11) and its digest (xxHash), both header-only.
murvel_packages_build="$murvel_packages_build libcli11-dev libxxhash-dev"
# The .deb (cpack in the build folder): dpkg-shlibdeps (dpkg-dev) names the libraries the
# programs link as Debian's packages, and cpack reads the programs' kind with file.
murvel_packages_build="$murvel_packages_build dpkg-dev file"
# On Wayland the window's title bar is drawn through libdecor, which needs its plugin.
murvel_packages_build="$murvel_packages_build libdecor-0-plugin-1-cairo"
murvel_packages_test="googletest libgtest-dev libgmock-dev libbenchmark-dev desktop-file-utils"
# The packages' checks: lintian for the .deb, man for its manual pages, appstreamcli for
# its metainfo.
murvel_packages_test="$murvel_packages_test lintian man-db appstream"
# The source release is the files git tracks; the packages are compared by diffoscope
# where they differ.
murvel_packages_test="$murvel_packages_test git diffoscope-minimal"
# murvel-lab draws its plots with gnuplot (the .deb recommends it).
murvel_packages_test="$murvel_packages_test gnuplot-nox"
# murvel-lab's sweeps on a real one-node Slurm cluster (tests/slurm): its daemons, munge for
# their authentication, python3 for free ports.
murvel_packages_test="$murvel_packages_test slurm-wlm munge python3"
# The fuzz targets: Clang with its libFuzzer and sanitizer run-times.
murvel_packages_fuzz="clang libclang-rt-14-dev"
# The end-to-end tests: a virtual X server, a light window manager, input, window measures
# (xwininfo and xprop from x11-utils), screenshots, other keyboard layouts (setxkbmap from
# x11-xkb-utils) and the clipboard (xclip).
murvel_packages_e2e="xvfb xauth openbox xdotool wmctrl x11-utils imagemagick x11-xkb-utils xclip"
# The X resources of a high-DPI desktop (xrdb, from x11-xserver-utils), and a Wayland
# compositor (weston) and the EGL that draws SDL's window surface there.
murvel_packages_e2e="$murvel_packages_e2e x11-xserver-utils weston libegl1 libegl-mesa0"
# The Windows builds: MinGW-w64's -posix compilers (std::thread), Wine to run the 64-bit
# programs, and for the 32-bit arithmetic g++'s 32-bit libraries with qemu-user to run them.
murvel_packages_windows="g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 wine64 g++-multilib qemu-user"

# The emulated i386 machine that runs the 32-bit Windows program (scripts/guest): QEMU's
# full-system emulator, debootstrap for its root, e2fsprogs for the image, cpio for its
# initramfs.
murvel_packages_guest="qemu-system-x86 debootstrap e2fsprogs cpio"

murvel_install_deps() {
  local want="$murvel_packages_build"
  [ "${1:-}" = test ] && want="$want $murvel_packages_test $murvel_packages_fuzz $murvel_packages_e2e $murvel_packages_windows $murvel_packages_guest"
  [ "${1:-}" = windows ] && want="$want $murvel_packages_test $murvel_packages_windows"
  # The stages that need no X server, Wine or emulator (./test.sh quick, bench).
  [ "${1:-}" = quick ] && want="$want $murvel_packages_test"
  # One dpkg-query for all of them: what it does not list as installed is missing.
  local missing="" installed
  # shellcheck disable=SC2086
  installed=" $(dpkg-query -W -f='${db:Status-Status} ${Package}\n' $want 2>/dev/null |
    awk '$1 == "installed" { printf "%s ", $2 }') "
  for p in $want; do
    case $installed in *" $p "*) ;; *) missing="$missing $p" ;; esac
  done
  [ -z "$missing" ] && return 0
  echo "installing:$missing"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  # shellcheck disable=SC2086
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
}
