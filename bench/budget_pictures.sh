#!/usr/bin/env bash
# The budget tiling's quality pictures, cut and scaled from pictures of Debian packages into
# folder $1 as PNG, once: photos (mate-backgrounds), drawings (mate-backgrounds, desktop-base,
# gnome-backgrounds), a logo (desktop-base) and an icon (adwaita-icon-theme), at the sizes of
# e-mail, 300 x 200 to 600 x 400. Pictures that are not opaque are laid over white, as a run lays
# them, but for Debian's logo, white itself, which is laid over a dark grey.
#   bench/budget_pictures.sh DIR
# Needs: apt-get install mate-backgrounds desktop-base gnome-backgrounds adwaita-icon-theme
#        python3-pil
set -euo pipefail
out=${1:?usage: budget_pictures.sh DIR}
mkdir -p "$out"
/usr/bin/python3 - "$out" <<'EOF'
import os
import sys
from PIL import Image

out = sys.argv[1]
mate = "/usr/share/backgrounds/mate"
# name, source, size, (left, top) of the cut in the scaled picture as shares of the slack
pictures = [
    ("photo-elephants", f"{mate}/abstract/Elephants_3840x2160.jpg", (600, 400), (0.5, 0.5)),
    ("photo-garden", f"{mate}/nature/Garden.jpg", (600, 400), (0.5, 0.5)),
    ("photo-ladybird", f"{mate}/nature/LadyBird.jpg", (450, 300), (0.5, 0.5)),
    ("photo-storm", f"{mate}/nature/Storm.jpg", (300, 200), (0.5, 0.5)),
    ("photo-flower", f"{mate}/nature/YellowFlower.jpg", (600, 400), (0.5, 0.5)),
    ("drawing-flow", f"{mate}/abstract/Flow.png", (600, 400), (0.5, 0.5)),
    ("drawing-float", f"{mate}/desktop/Float-into-MATE.png", (450, 300), (0.5, 0.5)),
    ("drawing-joy", "/usr/share/desktop-base/joy-theme/grub/grub-4x3.png", (600, 400), (0.5, 0.5)),
    ("pattern-pixels", "/usr/share/backgrounds/gnome/pixels-l.webp", (450, 300), (0.5, 0.5)),
    ("logo-debian", "/usr/share/desktop-base/debian-logos/logo-text-version-256.png", (400, 300), None),
    ("icon-folder-pictures", "/usr/share/icons/Adwaita/512x512/places/folder-pictures.png",
     (300, 300), None),
]
for name, source, (w, h), cut in pictures:
    path = os.path.join(out, name + ".png")
    if os.path.exists(path):
        continue
    if not os.path.exists(source):
        print(f"budget_pictures: {source} is missing", file=sys.stderr)
        continue
    picture = Image.open(source)
    if cut is None:
        # A logo or an icon: at its own size (scaled down to fit), in the middle of a white page.
        picture = picture.convert("RGBA")
        picture.thumbnail((w - 20, h - 20), Image.LANCZOS)
        ground = (48, 48, 56, 255) if name == "logo-debian" else (255, 255, 255, 255)
        page = Image.new("RGBA", (w, h), ground)
        page.alpha_composite(picture, ((w - picture.width) // 2, (h - picture.height) // 2))
        page.convert("RGB").save(path)
        continue
    # Laid over white where the picture is not opaque.
    picture = picture.convert("RGBA")
    page = Image.new("RGBA", picture.size, (255, 255, 255, 255))
    page.alpha_composite(picture)
    picture = page.convert("RGB")
    scale = max(w / picture.width, h / picture.height)
    scaled = picture.resize((max(w, round(picture.width * scale)),
                             max(h, round(picture.height * scale))), Image.LANCZOS)
    left = round((scaled.width - w) * cut[0])
    top = round((scaled.height - h) * cut[1])
    scaled.crop((left, top, left + w, top + h)).save(path)
EOF
ls "$out"
