#!/usr/bin/env bash
# Signs a Windows program, installer or MSI package in place with osslsigncode: Authenticode with
# SHA-256, the certificate and key from a PKCS#12 file whose password is the first line of
# PASSWORD_FILE, and a timestamp from TIMESTAMP_URL (RFC 3161) when one is given.
# Usage: sign.sh FILE PFX PASSWORD_FILE [TIMESTAMP_URL]
set -euo pipefail
file="$1" pfx="$2" password_file="$3" timestamp_url="${4:-}"
timestamp=()
if [[ -n "$timestamp_url" ]]; then timestamp=(-ts "$timestamp_url"); fi
rm -f "$file.signed"
osslsigncode sign -pkcs12 "$pfx" -readpass "$password_file" -h sha256 -n "Vellor - briefing generator" \
  "${timestamp[@]}" -in "$file" -out "$file.signed" >"$file.signing.log" 2>&1 ||
  { cat "$file.signing.log" >&2; rm -f "$file.signed"; exit 1; }
rm -f "$file.signing.log"
mv "$file.signed" "$file"
