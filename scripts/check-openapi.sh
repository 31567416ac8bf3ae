#!/usr/bin/env bash
# Validates an OpenAPI document (default docs/openapi.json) with a real
# validator: @apidevtools/swagger-parser from npm, installed once into a cache
# folder outside the repository (KORVENA_NPM_CACHE, default ~/.cache/korvena-npm).
# Exit codes: 0 valid, 1 invalid, 77 the validator cannot be had (no node/npm,
# the registry unreachable): the caller skips.
set -uo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
doc="${1:-$here/docs/openapi.json}"
cache="${KORVENA_NPM_CACHE:-$HOME/.cache/korvena-npm}"
package="@apidevtools/swagger-parser@10"

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "node/npm yok (scripts/install-deps.sh nodejs npm kurar); doğrulama atlandı" >&2
  exit 77
fi
if [ ! -d "$cache/node_modules/@apidevtools/swagger-parser" ]; then
  mkdir -p "$cache"
  if ! timeout 180 npm install --silent --no-audit --no-fund --prefix "$cache" "$package" >&2; then
    echo "npm paketi $package kurulamadı (ağ?); doğrulama atlandı" >&2
    exit 77
  fi
fi

NODE_PATH="$cache/node_modules" node -e '
const SwaggerParser = require("@apidevtools/swagger-parser");
SwaggerParser.validate(process.argv[1])
  .then(api => { console.log("geçerli: " + api.info.title + " " + api.info.version); })
  .catch(err => { console.error("GEÇERSİZ: " + err.message); process.exit(1); });
' "$doc"
