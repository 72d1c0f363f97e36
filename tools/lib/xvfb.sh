# Shell functions (sourced) that run a private X server for Wine's OpenGL.
#
#   xvfb_start               start Xvfb on a free display, export DISPLAY
#   xvfb_stop [WINEPREFIX]   let that prefix's Wine processes end, then stop
#                            the X server by its process id
#
# Xvfb picks the display itself (-displayfd), so parallel runs never collide.

XVFB_PID=""

xvfb_start() {
  local fd_file
  fd_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
  XVFB_PID=$!
  local i
  for i in $(seq 1 100); do
    if [ -s "$fd_file" ]; then break; fi
    if ! kill -0 "$XVFB_PID" 2>/dev/null; then
      echo "xvfb: the X server did not start" >&2
      rm -f "$fd_file"; XVFB_PID=""; return 1
    fi
    sleep 0.1
  done
  if [ ! -s "$fd_file" ]; then
    echo "xvfb: no display number after 10 s" >&2
    rm -f "$fd_file"; return 1
  fi
  export DISPLAY=":$(tr -d '[:space:]' <"$fd_file")"
  rm -f "$fd_file"
}

xvfb_stop() {
  local prefix="${1:-}"
  # Wine's processes hold the X connection; they must end before the server.
  if [ -n "$prefix" ] && [ -d "$prefix" ]; then
    WINEPREFIX="$prefix" timeout 60 /usr/lib/wine/wineserver -w 2>/dev/null || true
  fi
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  fi
}
