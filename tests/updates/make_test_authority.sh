#!/usr/bin/env bash
# Makes a certificate authority for one test run and a server certificate it signed for 127.0.0.1 and
# localhost, in the folder given: authority.pem, server.pem, server-key.pem.
set -euo pipefail
dir=$1
cd "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Pelliquart Test Authority" \
  -keyout authority-key.pem -out authority.pem 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server-key.pem -out server.csr 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n' >server.ext
openssl x509 -req -in server.csr -CA authority.pem -CAkey authority-key.pem -CAcreateserial -days 2 \
  -extfile server.ext -out server.pem 2>/dev/null
