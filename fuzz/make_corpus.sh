#!/usr/bin/env bash
# shellcheck disable=SC2046,SC2086  # a seed is hex digits joined with the spaces dropped: splitting changes nothing
# Writes the seed corpus, fuzz/corpus/<target>/, from the cases below: a few
# well-formed inputs per target and a few of the classic lies, in the
# layouts the targets read (see the top of each fuzz_*.cpp).
set -euo pipefail
out=$(cd "$(dirname "$0")" && pwd)/corpus
rm -rf "$out"

u32() { printf '%02x%02x%02x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
text() { printf '%s' "$1" | xxd -p | tr -d '\n'; }
repeat() { local i s=""; for ((i = 0; i < $2; i++)); do s+=$1; done; printf '%s' "$s"; }
# seed TARGET NAME HEX...
seed() {
  local dir=$out/$1 name=$2
  shift 2
  mkdir -p "$dir"
  printf '%s' "$*" | tr -d ' ' | xxd -r -p >"$dir/$name"
}

# Property header: type index (0 CARDINAL, 1 ATOM, 2 STRING, 3 WINDOW,
# 4 UTF8_STRING, 5 WM_STATE, 6 None, 7 unknown), then the format.
cardinal32="00 20" atom32="01 20" string8="02 08" window32="03 20" utf8="04 08" wmstate32="05 20"

# fuzz_decode_icon: wanted side, header, entries of width, height, pixels.
px=$(u32 0xff336699)
seed fuzz_decode_icon two_entries 10 $cardinal32 $(u32 2) $(u32 2) $(repeat $px 4) $(u32 1) $(u32 1) $px
seed fuzz_decode_icon sixteen 10 $cardinal32 $(u32 16) $(u32 16) $(repeat $(u32 0x80ff0000) 256) $(u32 1) $(u32 1) $px
seed fuzz_decode_icon side_overflows 10 $cardinal32 $(u32 0xffffffff) $(u32 2) $(repeat $px 4)
seed fuzz_decode_icon truncated 20 $cardinal32 $(u32 4) $(u32 4) $(repeat $px 3)
seed fuzz_decode_icon wrong_format 10 00 08 $(u32 1) $(u32 1) $px

# fuzz_decode_titles: header, then the title.
seed fuzz_decode_titles utf8 $utf8 $(text 'Terminal — ~/src') e282ac
seed fuzz_decode_titles latin1 $string8 $(text 'caf') e9 $(text ' na') ef $(text 've')
seed fuzz_decode_titles invalid $utf8 $(text 'ab') c0af eda080 f4908080 $(text 'z')
seed fuzz_decode_titles nul_inside $utf8 $(text 'left') 00 $(text 'right')
seed fuzz_decode_titles straddles_cap $utf8 $(repeat 61 4094) e282ac $(text 'tail')

# fuzz_decode_lists: atom-list cap, header, items.
seed fuzz_decode_lists window_types 40 $atom32 $(u32 0x103) $(u32 0x999) $(u32 0x101)
seed fuzz_decode_lists capped_atoms 02 $atom32 $(u32 1) $(u32 2) $(u32 3) $(u32 4) $(u32 5) abcd
seed fuzz_decode_lists client_list 40 $window32 $(u32 0x400001) $(u32 0) $(u32 0x600003) $(u32 0x400001)
seed fuzz_decode_lists pid 40 $cardinal32 $(u32 4242)
seed fuzz_decode_lists wm_state_normal 40 $wmstate32 $(u32 1) $(u32 0)
seed fuzz_decode_lists wm_state_bogus 40 $wmstate32 $(u32 2)
seed fuzz_decode_lists wrong_format 40 03 10 $(u32 0x400001)

# fuzz_decode_strings: header, bytes.
seed fuzz_decode_strings wm_class $string8 $(text 'xterm') 00 $(text 'XTerm') 00
seed fuzz_decode_strings wm_class_latin1 $string8 e974e9 00 $(text 'Cl')
seed fuzz_decode_strings machine $string8 $(text 'host.example') 00
seed fuzz_decode_strings resources $string8 $(text $'Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n')
seed fuzz_decode_strings dpi_absurd $string8 $(text $'Xft.dpi: 1e9\r\n')
seed fuzz_decode_strings wrong_type $utf8 $(text 'xterm') 00 $(text 'XTerm')

# fuzz_icon_scale: width, height, target side byte (below 248 as is, modulo
# 40; fb is 64, ff is 256, the cap), pixels.
seed fuzz_icon_scale two_to_sixteen $(u32 2) $(u32 2) 10 $(u32 0xffff0000) $(u32 0xff00ff00) $(u32 0x800000ff) $(u32 0)
seed fuzz_icon_scale one_to_32 $(u32 1) $(u32 1) 20 $(u32 0xff808080)
seed fuzz_icon_scale uneven $(u32 3) $(u32 5) 02 $(repeat "$(u32 0x40102030)$(u32 0xffa0b0c0)" 7) $(u32 0)
seed fuzz_icon_scale eight_to_64 $(u32 8) $(u32 8) fb $(repeat $(u32 0xc0336699) 64)
seed fuzz_icon_scale size_lies $(u32 0xffffffff) $(u32 2) 10 $(repeat $(u32 0xff000000) 4)
seed fuzz_icon_scale negative $(u32 0xfffffff0) $(u32 4) 10 $(repeat $(u32 0xff000000) 4)

# fuzz_text: pen x and y (floats), the title.
two=$(u32 0x40000000) sixteen=$(u32 0x41800000) nan=$(u32 0x7fc00000) far_left=$(u32 0xf149f2ca)
seed fuzz_text ascii $two $sixteen $(text 'Hello, world')
seed fuzz_text accents_euro $(u32 0x40a00000) $sixteen $(text 'caf') c3a9 $(text ' ') e282ac f09f9880
seed fuzz_text invalid $two $sixteen fffe c0af eda080 $(text 'x') e282
seed fuzz_text nul_inside $two $sixteen $(text 'a') 00 $(text 'b')
seed fuzz_text newlines $two $sixteen $(text $'top\nbottom\r\nmore')
seed fuzz_text arabic_combining $two $sixteen d985d8b1d8add8a8d8a7 $(text 'e') cc81cc81cc81
seed fuzz_text pen_nan $nan $sixteen $(text 'Hello')
seed fuzz_text pen_far_left $far_left $sixteen $(text 'Hello')

# fuzz_painter: buffer width, height, origin x, y, then operations of kind
# (0 line, 1 rect, 2 bitmap), four floats, colour.
f() { u32 "$1"; }
one=0x3f800000 ten=0x41200000 big=0x7149f2ca nbig=0xf149f2ca
seed fuzz_painter shapes 20 10 00 00 \
  01 $(f $one) $(f $one) $(f $ten) $(f $ten) $(u32 0xff0000ff) \
  00 $(f 0) $(f 0) $(f 0x41f80000) $(f 0x41700000) $(u32 0xff00ff00)
seed fuzz_painter bitmap 10 10 00 00 02 $(f 0x40000000) $(f 0x40400000) $(u32 4) $(u32 3) $(u32 0) \
  $(repeat 05ff 6)
seed fuzz_painter rgb_bitmap_offset 10 10 fb 03 02 $(f $one) $(f $one) $(u32 0x102) $(u32 2) $(u32 0) \
  $(repeat "$(u32 0xff112233)$(u32 0x10445566)" 2)
seed fuzz_painter far_and_nan 10 10 00 00 00 $(f $nbig) $(f $one) $(f $big) $(f $ten) $(u32 0xffffffff) \
  01 $(f 0x7fc00000) $(f 0) $(f $ten) $(f $ten) $(u32 0xffff0000)
