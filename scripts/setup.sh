#!/usr/bin/env bash
# Installs everything the build, the tests and the programs need on a Debian machine.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PACKAGES=(
  build-essential cmake pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxml2-dev libxml2-utils libicu-dev uuid-dev nettle-dev zlib1g-dev libgsf-1-dev
  qt6-base-dev qt6-translations-l10n libgl-dev xvfb xauth fonts-dejavu-core
  libreoffice-calc-nogui
  python3 python3-xlrd python3-xlwt libapache-poi-java default-jre-headless hyperfine
  libzip-dev python3-openpyxl python3-xlsxwriter python3-uno nodejs desktop-file-utils time
  poppler-utils fonts-noto-cjk fonts-symbola
  dpkg-dev lintian appstream
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm (for the SheetJS comparison of bench/compare.sh) comes with some builds of nodejs; Debian's
# own nodejs needs the package.
command -v npm >/dev/null 2>&1 || missing+=(npm)
# One line per stage, so that a first run on a fresh machine never sits silent for minutes.
if [ ${#missing[@]} -gt 0 ]; then
  echo "==> Пакеты: устанавливаю ${#missing[@]} (${missing[*]})"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
  echo "==> Пакеты: установлены"
else
  echo "==> Пакеты: все ${#PACKAGES[@]} уже установлены"
fi
