#!/usr/bin/env bash
# Makes a test CA and server certificates signed by it in the given folder: ca.pem (the
# test CA, trusted by the tests through service-ca-file) and NAME.pem / NAME.key for
#   server       CN 127.0.0.1, IP 127.0.0.1 and DNS localhost
#   wronghost    DNS wrong.example only
# and, for the host name check, certificates whose names a host must match or not:
#   cnaddress    CN 127.0.0.1 beside DNS other.example
#   cnname       CN localhost beside DNS other.example
#   cnbesideip   CN localhost beside IP 127.0.0.1
#   cnonly       CN localhost, no subject alternative name
#   star lstar starst            DNS *, l*, *st
#   addrwild addrwildlast        DNS *.0.0.1, 127.0.0.*
#   exactname    DNS localhost
#   ipsan        IP 127.0.0.1
#   subdomains   DNS *.fax.example
#   shortwild    DNS *.example
set -euo pipefail
dir=$1
cd "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Zemko Test CA" \
  -keyout ca.key -out ca.pem -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
issue() {
  local name=$1 subject=$2 names=${3:-}
  openssl req -newkey rsa:2048 -nodes -subj "/CN=$subject" -keyout "$name.key" -out "$name.csr" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$name.ext"
  [ -z "$names" ] || printf 'subjectAltName=%s\n' "$names" >> "$name.ext"
  openssl x509 -req -in "$name.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile "$name.ext" -out "$name.pem" 2>/dev/null
}
issue server 127.0.0.1 "IP:127.0.0.1,DNS:localhost"
issue wronghost wrong.example "DNS:wrong.example"
issue cnaddress 127.0.0.1 "DNS:other.example"
issue cnname localhost "DNS:other.example"
issue cnbesideip localhost "IP:127.0.0.1"
issue cnonly localhost
issue star example "DNS:*"
issue lstar example "DNS:l*"
issue starst example "DNS:*st"
issue addrwild example "DNS:*.0.0.1"
issue addrwildlast example "DNS:127.0.0.*"
issue exactname example "DNS:localhost"
issue ipsan example "IP:127.0.0.1"
issue subdomains example "DNS:*.fax.example"
issue shortwild example "DNS:*.example"
