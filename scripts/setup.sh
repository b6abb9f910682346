#!/usr/bin/env bash
# Installs the Debian packages RavudAzoro needs to build, run and test, when they are missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-odbc libgl-dev qt6-translations-l10n
  libsqlite3-dev sqlite3 unixodbc unixodbc-dev tdsodbc
  libcurl4-openssl-dev libssl-dev rapidjson-dev libfreexl-dev
  googletest libgtest-dev libcpp-httplib-dev python3 python3-pyftpdlib sqlfluff python3-openssl openssl curl
  python3-asyncssh
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
