#!/usr/bin/env bash
# Installe ce qui manque, construit tout et passe tous les tests.
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
construction="${R2V_CONSTRUCTION:-$racine/build}"
source "$racine/scripts/installer.sh"

r2v_installer
r2v_configurer "$racine" "$construction"
cmake --build "$construction" --parallel "$(nproc)"

cd "$construction"
# Un écran virtuel pour ce qui ouvre une fenêtre ; rien d'autre n'en a besoin. Ceux qui en ouvrent ne
# tournent jamais ensemble (verrou « ecran » des tests).
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a ctest --output-on-failure -j "$(nproc)"
else
    ctest --output-on-failure -j "$(nproc)"
fi

# Le module Windows (MinGW-w64), ses tests sous Wine et les preuves croisées face à celui-ci.
R2V_CONSTRUCTION="$construction" bash "$racine/scripts/windows.sh" --tests
