#!/usr/bin/env bash
# Signs DLLs with the host's own code-signing certificate (Authenticode,
# SHA-256, by Debian's osslsigncode), and verifies each signature. The
# unsigned DLLs stay as the build made them; the signed copies go to OUT_DIR
# under the same names.
#
#   KELVANE_SIGN_PFX=cert.pfx KELVANE_SIGN_PASSWORD=... \
#   [KELVANE_SIGN_TIMESTAMP_URL=http://tsa.example/] [KELVANE_SIGN_CAFILE=roots.pem] \
#     bash tools/sign.sh OUT_DIR DLL...
#
# KELVANE_SIGN_PFX      the PKCS#12 file with the certificate, its chain and key
# KELVANE_SIGN_PASSWORD its password; read by osslsigncode from a pipe, so it
#                       shows in no process list
# KELVANE_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server, so that the
#                       signature stays valid after the certificate expires;
#                       without it the script signs but warns
# KELVANE_SIGN_CAFILE   the trusted roots the signature (and time stamp) must
#                       verify against; default the system's bundle
# The build's target kelvane-sign calls this for the build's DLL.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: KELVANE_SIGN_PFX=FILE KELVANE_SIGN_PASSWORD=... sign.sh OUT_DIR DLL..." >&2
  exit 2
fi
out_dir="$1"; shift
pfx="${KELVANE_SIGN_PFX:-}"
[ -n "$pfx" ] && [ -f "$pfx" ] || { echo "sign: KELVANE_SIGN_PFX must name the PFX file" >&2; exit 2; }
[ -n "${KELVANE_SIGN_PASSWORD+set}" ] || { echo "sign: KELVANE_SIGN_PASSWORD is not set" >&2; exit 2; }
cafile="${KELVANE_SIGN_CAFILE:-/etc/ssl/certs/ca-certificates.crt}"
[ -f "$cafile" ] || { echo "sign: no trusted roots at $cafile (KELVANE_SIGN_CAFILE)" >&2; exit 2; }
timestamp=() verify_timestamp=()
if [ -n "${KELVANE_SIGN_TIMESTAMP_URL:-}" ]; then
  timestamp=(-ts "$KELVANE_SIGN_TIMESTAMP_URL")
  verify_timestamp=(-TSA-CAfile "$cafile")
else
  echo "sign: no KELVANE_SIGN_TIMESTAMP_URL: the signatures end when the certificate expires" >&2
fi

mkdir -p "$out_dir"
for dll in "$@"; do
  signed="$out_dir/$(basename "$dll")"
  rm -f "$signed"
  printf '%s' "$KELVANE_SIGN_PASSWORD" | osslsigncode sign -pkcs12 "$pfx" -readpass - \
    -h sha256 -n "KelvaneOpenGL" "${timestamp[@]}" -in "$dll" -out "$signed" >/dev/null
  if ! report="$(osslsigncode verify -in "$signed" -CAfile "$cafile" "${verify_timestamp[@]}" 2>&1)"; then
    echo "$report" >&2
    echo "sign: $signed does not verify against $cafile" >&2
    exit 1
  fi
  echo "signed and verified: $signed"
done
