# Shell functions (sourced) that run a local virgl rendering server for
# Mesa's virpipe driver.
#
#   virgl_start   start virgl_test_server (software GL, no display, several
#                 clients at once) and wait until it listens
#   virgl_stop    stop that server by its process id
#
# Mesa's virpipe connects to one fixed socket, /tmp/.virgl_test, and a new
# server takes that path over from a running one. So a run holds a lock file
# from start to stop, and a second run on the same machine waits for it.

VIRGL_SOCKET=/tmp/.virgl_test
VIRGL_PID=""

virgl_start() {
  exec {VIRGL_LOCK_FD}>"$VIRGL_SOCKET.kelvane.lock"
  if ! flock -w 3600 "$VIRGL_LOCK_FD"; then
    echo "virgl: another run holds $VIRGL_SOCKET.kelvane.lock" >&2
    return 1
  fi
  # Left behind by a server that was killed; ours must make its own.
  rm -f "$VIRGL_SOCKET"
  LIBGL_ALWAYS_SOFTWARE=1 virgl_test_server --use-egl-surfaceless --multi-clients >/dev/null 2>&1 &
  VIRGL_PID=$!
  local i
  for i in $(seq 1 100); do
    [ -S "$VIRGL_SOCKET" ] && return 0
    if ! kill -0 "$VIRGL_PID" 2>/dev/null; then
      echo "virgl: virgl_test_server did not start" >&2
      VIRGL_PID=""; virgl_stop; return 1
    fi
    sleep 0.1
  done
  echo "virgl: no socket $VIRGL_SOCKET after 10 s" >&2
  virgl_stop
  return 1
}

virgl_stop() {
  if [ -n "$VIRGL_PID" ]; then
    kill "$VIRGL_PID" 2>/dev/null || true
    wait "$VIRGL_PID" 2>/dev/null || true
    VIRGL_PID=""
    # The server leaves its socket behind when it is killed.
    rm -f "$VIRGL_SOCKET"
  fi
  if [ -n "${VIRGL_LOCK_FD:-}" ]; then
    exec {VIRGL_LOCK_FD}>&-
    unset VIRGL_LOCK_FD
  fi
}
