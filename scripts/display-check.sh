# SPDX-License-Identifier: MIT
# Sourced by run.sh before it builds: is there a display to show the window on? Says in one
# line what is missing and how to get it, and returns 1, so that nobody waits for a build
# whose window could not show. Looks only at what the environment names (sockets and
# variables), with nothing installed yet.

# The X server DISPLAY names accepts connections: its local socket is there, or, for a
# display on another host (as ssh's forwarding gives), its TCP port answers.
murvel_x_reachable() {
  local d="$1" host number
  host="${d%%:*}"
  number="${d#*:}"
  number="${number%%.*}"
  case "$number" in '' | *[!0-9]*) return 1 ;; esac
  if [ -z "$host" ] || [ "$host" = unix ]; then
    [ -S "/tmp/.X11-unix/X$number" ]
    return
  fi
  timeout 3 bash -c "exec 3<>/dev/tcp/$host/$((6000 + number))" 2>/dev/null
}

# The socket of the Wayland compositor WAYLAND_DISPLAY names (wayland-0 for none), in
# XDG_RUNTIME_DIR unless the name is a path.
murvel_wayland_socket() {
  local name="${WAYLAND_DISPLAY:-wayland-0}"
  case "$name" in
    /*) printf '%s\n' "$name" ;;
    *) [ -n "${XDG_RUNTIME_DIR:-}" ] && printf '%s\n' "$XDG_RUNTIME_DIR/$name" ;;
  esac
}

murvel_check_display() {
  [ "${MURVEL_DISPLAY:-}" = headless ] && return 0
  local socket
  socket="$(murvel_wayland_socket)"
  local how="run it from a desktop session, or on a virtual X server: apt-get install xvfb, then xvfb-run -a ./run.sh"
  if [ "${SDL_VIDEODRIVER:-}" = wayland ] || { [ -z "${DISPLAY:-}" ] && [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    [ -n "$socket" ] && [ -S "$socket" ] && return 0
    if [ -z "$socket" ]; then
      echo "murvel: no Wayland compositor to show the window on: XDG_RUNTIME_DIR is not set (log in to a Wayland session, or $how)" >&2
    else
      echo "murvel: no Wayland compositor to show the window on: no socket at $socket (start the compositor, or $how)" >&2
    fi
    return 1
  fi
  if [ -n "${DISPLAY:-}" ]; then
    murvel_x_reachable "$DISPLAY" && return 0
    # A Wayland session beside a broken DISPLAY still shows it.
    [ -n "${WAYLAND_DISPLAY:-}" ] && [ -n "$socket" ] && [ -S "$socket" ] && return 0
    echo "murvel: cannot reach the X server at DISPLAY=$DISPLAY (start it or set DISPLAY to a running one, or $how)" >&2
    return 1
  fi
  echo "murvel: no display to show the window on: neither DISPLAY nor WAYLAND_DISPLAY is set ($how)" >&2
  return 1
}
