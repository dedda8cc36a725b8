#!/usr/bin/env bash
# Draws the application's own icons and mascot placeholders with ImageMagick.
# The outputs are committed; run this again only to change the drawings.
set -euo pipefail
cd "$(dirname "$0")/.."

BLUE="#0D63BF"; INK="#0F2540"; GOLD="#EB980A"; WHITE="#FFFFFF"
PUBLIC=public
MASCOT=src/shared/assets/mascot
mkdir -p "$PUBLIC" "$MASCOT"

# The app icon at 1024 px: a rounded blue square with a white microphone and a gold spark.
icon_1024() {
  convert -size 1024x1024 xc:none \
    -fill "$BLUE" -draw "roundrectangle 64,64 960,960 200,200" \
    -fill "$WHITE" -draw "roundrectangle 402,210 622,600 110,110" \
    -fill none -stroke "$WHITE" -strokewidth 56 -draw "arc 312,380 712,720 0,180" \
    -stroke none -fill "$WHITE" -draw "rectangle 484,716 540,820" \
    -draw "roundrectangle 382,800 642,852 26,26" \
    -fill "$GOLD" -draw "circle 770,262 770,316" \
    "$1"
}

icon_1024 "$PUBLIC/app-icon-1024.png"
for size in 512 192; do convert "$PUBLIC/app-icon-1024.png" -resize ${size}x${size} "$PUBLIC/icon-$size.png"; done
convert "$PUBLIC/app-icon-1024.png" -resize 180x180 -background "$WHITE" -flatten "$PUBLIC/apple-touch-icon.png"
convert "$PUBLIC/app-icon-1024.png" -resize 48x48 "$PUBLIC/favicon-48.png"
convert "$PUBLIC/app-icon-1024.png" -resize 32x32 "$PUBLIC/favicon-32.png"
convert "$PUBLIC/app-icon-1024.png" -resize 64x64 "$PUBLIC/favicon.png"

cat > "$PUBLIC/favicon.svg" <<SVG
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">
  <rect x="4" y="4" width="56" height="56" rx="12.5" fill="$BLUE"/>
  <rect x="25" y="13" width="14" height="24.5" rx="7" fill="$WHITE"/>
  <path d="M19.5 30a12.5 12.5 0 0 0 25 0" fill="none" stroke="$WHITE" stroke-width="3.5" stroke-linecap="round"/>
  <rect x="30.25" y="42.5" width="3.5" height="7" fill="$WHITE"/>
  <rect x="24" y="49.5" width="16" height="3.5" rx="1.75" fill="$WHITE"/>
  <circle cx="48" cy="16.5" r="3.4" fill="$GOLD"/>
</svg>
SVG

# Mascot placeholder: a friendly fox head drawn from plain shapes. Each pose
# differs only by its accent (a prop in the corner) so that screens can tell them apart.
fox() { # $1 output, $2 size, $3 accent colour, $4 extra draw, $5 background
  local s=$2
  convert -size 512x512 xc:"$5" \
    -fill "#E8742A" -draw "polygon 120,90 200,210 130,240" -draw "polygon 392,90 312,210 382,240" \
    -fill "#FDE9D6" -draw "polygon 140,125 185,205 145,220" -draw "polygon 372,125 327,205 367,220" \
    -fill "#E8742A" -draw "ellipse 256,280 150,130 0,360" \
    -fill "$WHITE" -draw "polygon 110,300 256,420 256,300" -draw "polygon 402,300 256,420 256,300" \
    -fill "$INK" -draw "ellipse 196,262 16,20 0,360" -draw "ellipse 316,262 16,20 0,360" \
    -draw "ellipse 256,385 22,16 0,360" \
    -fill "$3" -draw "$4" \
    -resize ${s}x${s} "$1"
}

fox "$MASCOT/fenno-nuage-cut.webp"      480 "#DCE7F3" "ellipse 256,470 220,40 0,360" none
fox "$MASCOT/fenno-invite-cut.webp"     480 "$GOLD"  "circle 430,420 430,460" none
fox "$MASCOT/fenno-suivre-cut.webp"     480 "$BLUE"  "polygon 400,430 470,400 470,460" none
fox "$MASCOT/fenno-speechmike-cut.webp" 480 "$INK"   "roundrectangle 410,330 460,470 20,20" none
fox "$MASCOT/fenno-guard-cut.webp"      480 "$BLUE"  "polygon 400,360 470,360 470,420 435,470 400,420" none
fox "$MASCOT/fenno-wink-cut.webp"       480 "$GOLD"  "circle 440,90 440,120" none
fox "$MASCOT/fenno-mode-dictee-cut.webp"     480 "$BLUE" "roundrectangle 420,360 460,450 20,20" none
fox "$MASCOT/fenno-mode-assistant-cut.webp"  480 "$GOLD" "polygon 440,350 455,395 500,400 455,410 440,455 425,410 380,400 425,395" none
fox "$MASCOT/fenno-mode-ambiante-cut.webp"   480 "#2E9E6A" "circle 440,410 440,450" none
fox "$MASCOT/fenno-mode-dictee-thumb.webp"    160 "$BLUE" "roundrectangle 420,360 460,450 20,20" "#EAF2FB"
fox "$MASCOT/fenno-mode-assistant-thumb.webp" 160 "$GOLD" "polygon 440,350 455,395 500,400 455,410 440,455 425,410 380,400 425,395" "#FDF3E1"
fox "$MASCOT/fenno-mode-ambiante-thumb.webp"  160 "#2E9E6A" "circle 440,410 440,450" "#E6F5EE"
