# Sourced by the scripts that start the program against the fakes (the demo and the start-up
# benchmark). The fake service started with `--public-ip-ca <file>` runs the public-address services
# on loopback and writes their certificate authority to that file;
#   point_public_address_at_fake <service log> <settings file> <roots file> <PEM file>...
# makes the deployment settings name those services (the address echo, country and summary services and
# the STUN server) and trust the roots file, written from the PEM files given (the fake's authority among
# them), so that a start against the fakes asks no outside host for its public address.
point_public_address_at_fake() {
  local log=$1 settings=$2 roots=$3
  shift 3
  local base stun
  base=$(sed -n 's/.*public address services on //p' "$log" | head -n 1)
  stun=$(sed -n 's/.*public address STUN on //p' "$log" | head -n 1)
  if [ -z "$base" ] || [ -z "$stun" ]; then
    echo "the fake service runs no public-address services (start it with --public-ip-ca)" >&2
    return 1
  fi
  cat "$@" >"$roots"
  printf '\n[publicIp]\necho_url=%s/echo\ncountry_url=%s\nsummary_url=%s/json\nstun_servers=%s\n' \
    "$base" "$base" "$base" "$stun" >>"$settings"
  printf '\n[tls]\nextraRootsFile=%s\n' "$roots" >>"$settings"
}
