#!/bin/sh
# Draws the example pictures of the graphics-control dialog with the
# program's own renderer: isosurface.png from the four bodies of bodies.py,
# voxel.png and volume.png from the demo volume.
# usage: res/examples/make.sh PATH/TO/voxmira-cli
set -e
cli=${1:?usage: make.sh PATH/TO/voxmira-cli}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/bodies.py" "$work/bodies.grd"
"$cli" demo "$work/demo" > /dev/null
"$cli" render "$work/bodies.grd" --out "$here/isosurface.png" --size 335,236 --mode iso --rotate -15,-30,0 --distance 3
"$cli" render "$work/demo/demo.grd" --out "$here/voxel.png" --size 335,236 --mode voxel --rotate -20,-30,0 --distance 3
"$cli" render "$work/demo/demo.grd" --out "$here/volume.png" --size 335,236 --mode volume --rotate -20,-30,0 --distance 3
