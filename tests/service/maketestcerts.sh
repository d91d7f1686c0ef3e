#!/usr/bin/env bash
# Makes a test CA and server certificates in the given folder:
#   ca.pem                      the test CA (trusted by the tests through service-ca-file)
#   server.pem / server.key     for 127.0.0.1 and localhost, signed by the CA
#   wronghost.pem / .key        for wrong.example only, signed by the CA
set -euo pipefail
dir=$1
cd "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Zemko Test CA" \
  -keyout ca.key -out ca.pem -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
issue() {
  local name=$1 subject=$2 names=$3
  openssl req -newkey rsa:2048 -nodes -subj "/CN=$subject" -keyout "$name.key" -out "$name.csr" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$names" > "$name.ext"
  openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile "$name.ext" -out "$name.pem" 2>/dev/null
}
issue server 127.0.0.1 "IP:127.0.0.1,DNS:localhost"
issue wronghost wrong.example "DNS:wrong.example"
