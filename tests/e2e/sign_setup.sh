#!/bin/sh
# Signs a setup program with a throw-away certificate and verifies the
# signature, as a vendor's release step would: sign_setup.sh IN OUT.
set -eu
in=$1
out=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Acme Tools test" \
  -keyout "$dir/key.pem" -out "$dir/cert.pem" </dev/null >/dev/null 2>&1
rm -f "$out"
osslsigncode sign -certs "$dir/cert.pem" -key "$dir/key.pem" -n "Tallyho Setup" \
  -i https://www.acme-tools.example -in "$in" -out "$out" </dev/null
osslsigncode verify -CAfile "$dir/cert.pem" "$out" </dev/null
