#!/usr/bin/env bash
# The signing step (tools/sign.sh) with a throwaway certificate made here and
# deleted at the end:
# - the step verifies what it signed against the roots it is given, and
#   fails when they do not include the signer's;
# - the signed DLL verifies against that certificate as its only trusted
#   root (osslsigncode verify -CAfile), and not against another one;
# - the signature removed again gives back the unsigned DLL byte for byte,
#   the PE checksum included (the link writes it: /release).
# usage: check-signing.sh SIGN_SCRIPT DLL
set -euo pipefail
absolute() { (cd "$(dirname "$1")" && echo "$PWD/$(basename "$1")"); }
sign="$(absolute "$1")" dll="$(absolute "$2")"
scratch="$(mktemp -d /tmp/kelvane-signing.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

password="$(openssl rand -hex 12)"
certificate() {  # NAME: NAME.pem (certificate) and NAME.pfx (with its key)
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Kelvane throwaway $1" \
    -addext extendedKeyUsage=codeSigning -keyout "$1.key" -out "$1.pem" 2>/dev/null
  openssl pkcs12 -export -inkey "$1.key" -in "$1.pem" -out "$1.pfx" -passout "pass:$password"
}
certificate signer
certificate stranger

if KELVANE_SIGN_PFX=signer.pfx KELVANE_SIGN_PASSWORD="$password" KELVANE_SIGN_CAFILE=stranger.pem \
    bash "$sign" refused "$dll" >refused.log 2>&1; then
  fail "the signing step accepted a signature that does not verify against its roots"
else
  echo "control: the signing step fails when its roots do not include the signer"
fi
KELVANE_SIGN_PFX=signer.pfx KELVANE_SIGN_PASSWORD="$password" KELVANE_SIGN_CAFILE=signer.pem \
  bash "$sign" signed "$dll"
signed="signed/$(basename "$dll")"
cmp -s "$dll" "$signed" && fail "the signed DLL is the unsigned one"
table="$(llvm-readobj-19 --file-headers "$signed" | sed -n 's/^ *CertificateTableSize: //p')"
[ $((table)) -gt 0 ] || fail "the signed DLL has no certificate table"
echo "signed: $(stat -c %s "$signed") bytes (unsigned $(stat -c %s "$dll")), certificate table of $((table)) bytes"

if osslsigncode verify -CAfile signer.pem -in "$signed" >verify.log 2>&1; then
  echo "verify against the signer's certificate: $(grep -m1 'Signature verification' verify.log)"
else
  cat verify.log >&2; fail "the signature does not verify against its certificate"
fi
if osslsigncode verify -CAfile stranger.pem -in "$signed" >stranger.log 2>&1; then
  fail "the signature verifies against an unrelated certificate: the check cannot tell"
else
  echo "control: against another certificate the verification fails"
fi

osslsigncode remove-signature -in "$signed" -out unsigned.dll >/dev/null
if cmp "$dll" unsigned.dll; then
  echo "signature removed: the bytes are the unsigned DLL's ($(sha256sum unsigned.dll | cut -c1-16)...)"
else
  fail "removing the signature does not give back the unsigned DLL"
fi
exit $status
