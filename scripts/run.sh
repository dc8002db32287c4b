#!/usr/bin/env bash
# Construit R2V.vst3, l'installe dans ~/.vst3 et lui fait jouer un signal de démonstration.
set -euo pipefail

racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
construction="${R2V_CONSTRUCTION:-$racine/build}"
source "$racine/scripts/installer.sh"

r2v_installer
r2v_configurer "$racine" "$construction"
cmake --build "$construction" --parallel "$(nproc)" --target R2V_VST3 r2v-hote

module="$construction/source/R2V_artefacts/Release/VST3/R2V.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/R2V.vst3"
cp -r "$module" "$HOME/.vst3/"
echo "Installé : $HOME/.vst3/R2V.vst3"

# La fenêtre du plug-in s'ouvre pendant la démo ; sans écran, sur un écran virtuel.
ecran () {
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then xvfb-run -a "$@"; else "$@"; fi
}

sortie="$construction/demo-sortie.wav"
image="$construction/demo-fenetre.png"
ecran "$construction/tools/r2v-hote" "$HOME/.vst3/R2V.vst3" --resume texte \
    --signal rafales:220:-6 --duree 4 --regler "Threshold=-24" --sortie "$sortie" --fenetre "$image"
echo "Sortie écrite : $sortie"
echo "Fenêtre enregistrée : $image"
