#!/usr/bin/env bash
# Makes a throwaway certificate authority and server certificates for running
# devpbx over TLS on this machine. Everything goes into DIR (created if
# needed), never into the source tree:
#
#   make-test-certs.sh DIR
#
#   ca.pem                       the local CA: give it to the client as EXTRA_CA_FILE
#   server.pem, server.key       for 127.0.0.1 and localhost, signed by ca.pem
#   wrong-host.pem, .key         signed by ca.pem, but for wrong-host.invalid only
#   expired.pem, .key            signed by ca.pem for 127.0.0.1 and localhost, expired in 2020
#   other-ca.pem                 an unrelated CA
#   other-ca-server.pem, .key    for 127.0.0.1 and localhost, signed by other-ca.pem
#
# Existing files are kept, so a second run is quick; delete DIR to start over.
set -euo pipefail

die() { echo "make-test-certs.sh: $*" >&2; exit 1; }
[[ $# -eq 1 ]] || { echo "usage: make-test-certs.sh DIR" >&2; exit 2; }
command -v openssl >/dev/null || die "openssl is not installed"

dir="$1"
mkdir -p "$dir"
cd "$dir"
umask 077

new_key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

# make_ca NAME SUBJECT
make_ca() {
    [[ -s "$1.pem" && -s "$1.key" ]] && return 0
    new_key "$1.key"
    openssl req -x509 -new -key "$1.key" -sha256 -days 30 -subj "/CN=$2" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -out "$1.pem"
}

# make_server NAME CA SUBJECT_ALT_NAMES
make_server() {
    [[ -s "$1.pem" && -s "$1.key" ]] && return 0
    new_key "$1.key"
    local ext
    ext="$(mktemp)"
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' "$3" >"$ext"
    openssl req -new -key "$1.key" -subj "/CN=devpbx" -out "$1.csr"
    openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -sha256 -days 30 \
        -extfile "$ext" -out "$1.pem" 2>/dev/null
    rm -f "$ext" "$1.csr"
}

# make_expired NAME CA SUBJECT_ALT_NAMES: valid in January 2020 only ("openssl
# ca" is the tool that takes explicit dates).
make_expired() {
    [[ -s "$1.pem" && -s "$1.key" ]] && return 0
    new_key "$1.key"
    local db
    db="$(mktemp -d)"
    touch "$db/index.txt"
    echo 1000 >"$db/serial"
    printf '[ca]\ndefault_ca=d\n[d]\ndatabase=%s/index.txt\nnew_certs_dir=%s\nserial=%s/serial\ndefault_md=sha256\npolicy=p\nunique_subject=no\n[p]\ncommonName=supplied\n' \
        "$db" "$db" "$db" >"$db/ca.cnf"
    printf 'basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' "$3" >"$db/ext"
    openssl req -new -key "$1.key" -subj "/CN=devpbx" -out "$db/req.csr"
    openssl ca -batch -notext -config "$db/ca.cnf" -cert "$2.pem" -keyfile "$2.key" -in "$db/req.csr" -out "$1.pem" \
        -startdate 20200101000000Z -enddate 20200201000000Z -extfile "$db/ext" 2>/dev/null
    rm -rf "$db"
}

make_ca ca "Corvane local test CA"
make_ca other-ca "Some other CA"
make_server server ca "IP:127.0.0.1,DNS:localhost"
make_server wrong-host ca "DNS:wrong-host.invalid"
make_server other-ca-server other-ca "IP:127.0.0.1,DNS:localhost"
make_expired expired ca "IP:127.0.0.1,DNS:localhost"
chmod 644 ./*.pem
echo "certificates in $PWD"
