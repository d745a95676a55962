#!/usr/bin/python3
"""Writes the hand-made seed files of the fuzz targets into corpus/<target>/.

Valid files of each kind and variant, and the damaged shapes a reader meets:
files cut at each section, counts larger than the file, negative and huge
counts, NaN and infinities, wrong magic, text in GBK instead of UTF-8, lines
without an end. Files the fuzzer found (crash-*, timeout-*, leak-*, oom-*)
sit beside them and are never written by this script. JPEG and PNG seeds
are drawn with ImageMagick's convert, scene files written by the batch tool
(build/cli/voxmira-cli, skipped when it is not built).
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def put(target, name, data):
    d = os.path.join(CORPUS, target)
    os.makedirs(d, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def gbk(text):
    return text.encode("gbk")


# ------------------------------------------------------------------ grid file
def grid(nx, ny, nz, values=None, magic=b"DSGD", ext=(0, 10, 0, 20, -5, 0), vrange=(-1, 7)):
    head = magic + struct.pack("<3i", nx, ny, nz) + struct.pack("<8d", *ext, *vrange)
    if values is None:
        n = max(nx, 0) * max(ny, 0) * max(nz, 0)
        values = [(-1 + 8 * i / max(n - 1, 1)) for i in range(n)]
    return head + struct.pack("<%df" % len(values), *values)


def grid_seeds():
    nan, inf = float("nan"), float("inf")
    good = grid(3, 2, 2)
    put("gridfile", "valid_dsgd_3x2x2.grd", good)
    put("gridfile", "valid_dsbb_2x2x2.grd", grid(2, 2, 2, magic=b"DSBB"))
    put("gridfile", "valid_blanks.grd", grid(2, 2, 2, [1e38, -1e10, 1.5e10, 0, 1, 2, 3, 1e10]))
    put("gridfile", "valid_with_extra_bytes.grd", good + b"extra")
    put("gridfile", "valid_flat_axis.grd", grid(2, 2, 2, ext=(5, 5, 1, 1, 0, 0)))
    put("gridfile", "valid_reversed_extents.grd", grid(2, 3, 2, ext=(10, 0, 20, 0, 0, -5)))
    put("gridfile", "valid_equal_range.grd", grid(2, 2, 2, [3] * 8, vrange=(3, 3)))
    put("gridfile", "valid_reversed_range.grd", grid(2, 2, 2, vrange=(7, -1)))
    put("gridfile", "values_nan_inf.grd", grid(2, 2, 2, [nan, inf, -inf, 0, 1, 2, nan, 3]))
    put("gridfile", "extents_nan.grd", grid(2, 2, 2, ext=(nan, 1, 0, inf, -inf, 0)))
    put("gridfile", "extents_huge.grd", grid(2, 2, 2, ext=(-1e308, 1e308, 0, 1e-300, 0, 1)))
    put("gridfile", "range_nan.grd", grid(2, 2, 2, vrange=(nan, 7)))
    put("gridfile", "range_inf.grd", grid(2, 2, 2, vrange=(-1, inf)))
    put("gridfile", "empty.grd", b"")
    put("gridfile", "magic_only.grd", b"DSGD")
    put("gridfile", "magic_cut.grd", b"DS")
    put("gridfile", "cut_in_counts.grd", good[:10])
    put("gridfile", "cut_in_extents.grd", good[:40])
    put("gridfile", "header_only.grd", good[:80])
    put("gridfile", "cut_in_values.grd", good[:80 + 4 * 7 + 2])
    put("gridfile", "counts_beyond_file.grd", grid(100, 100, 100, [0] * 8))
    put("gridfile", "counts_negative.grd", grid(-3, 2, 2, [0] * 12))
    put("gridfile", "counts_one.grd", grid(1, 2, 2, [0] * 4))
    put("gridfile", "counts_zero.grd", grid(0, 0, 0, []))
    put("gridfile", "counts_huge.grd", grid(0x7FFFFFFF, 0x7FFFFFFF, 2, [0] * 8))
    put("gridfile", "counts_product_overflow.grd", grid(65536, 65536, 2, [0] * 8))
    put("gridfile", "counts_min_int.grd", grid(-0x80000000, 2, 2, [0] * 8))
    put("gridfile", "magic_surfer_text.grd", b"DSAA\r\n3 2\r\n0 10\r\n0 20\r\n-1 7\r\n1 2 3\r\n4 5 6\r\n")
    put("gridfile", "magic_surfer7.grd", b"DSRB" + struct.pack("<ii", 4, 2) + b"GRID" + struct.pack("<i", 72))
    put("gridfile", "magic_gbk_text.grd", gbk("数据文件") + good[4:])
    put("gridfile", "magic_utf8_text.grd", "数据".encode("utf-8") + good[4:])
    put("gridfile", "magic_zero_bytes.grd", b"\0\0\0\0" + good[4:])


# ----------------------------------------------------------------- point file
def point_seeds():
    put("pointfile", "valid_4col.dat", "1 2 3 10\n2 2 3 11\n1 3 3 12\n2 3 4 13\n")
    put("pointfile", "valid_3col_commas.dat", "0,0,0\n1,0,0\n0,1,0\n0,0,1\n1,1,1\n")
    put("pointfile", "valid_header_utf8.dat", "x\ty\tz\t电阻率\n1\t2\t3\t4\n5\t6\t7\t8\n9\t1\t2\t3\n")
    put("pointfile", "valid_header_gbk.dat", gbk("东坐标 北坐标 深度 值\n1 2 3 4\n5 6 7 8\n"))
    put("pointfile", "valid_crlf_comments.dat",
        "' made by hand\r\n// second comment\r\n1 2 3 4\r\n# skipped\r\n! skipped\r\n2 3 4 5\r\n\r\n3 4 5 6\r\n")
    put("pointfile", "valid_many_columns.dat", "1 2 3 4 5 6 7 8 9 10 11 12\n2 3 4 5 6 7 8 9 10 11 12 13\n")
    put("pointfile", "valid_exponents_pipes.dat", "1e3|2E-2|-3.5e+1|4\n1.5e3|2.5E-2|-3e+1|5\n")
    put("pointfile", "valid_bom.dat", b"\xef\xbb\xbf1 2 3 4\n5 6 7 8\n")
    put("pointfile", "valid_tabs_spaces.dat", "\t1  2\t 3 , 4\t\n\t\t5 6 7 8\n")
    put("pointfile", "no_line_end.dat", "1 2 3 4\n5 6 7 8")
    put("pointfile", "only_line_no_end.dat", "1 2 3 4")
    put("pointfile", "bad_line_in_middle.dat", "1 2 3 4\nabc def ghi\n5 6 7 8\n值 2 3 4\n9 9 9 9\n")
    put("pointfile", "bad_line_gbk.dat", b"1 2 3 4\n" + gbk("错误 行 数据 值") + b"\n5 6 7 8\n")
    put("pointfile", "short_lines.dat", "1 2 3 4\n1 2\n1\n\n1 2 3\n1 2 3 4 5\n")
    put("pointfile", "nan_inf.dat", "1 2 3 4\nnan 2 3 4\n1 inf 3 4\n1 2 -inf 4\n1 2 3 nan\n5 6 7 8\n")
    put("pointfile", "huge_values.dat", "1 2 3 4\n1e400 2 3 4\n1 2 3 1e10\n1 2 3 1e300\n-1e39 2 3 4\n5 6 7 8\n")
    put("pointfile", "zero_negative_for_log.dat", "0 -1 -2 4\n1 2 3 4\n-5 0 1e-320 6\n")
    put("pointfile", "signs_only.dat", "+ - . 4\n- + e 5\n1 2 3 4\n.e. -e+ E 6\n")
    put("pointfile", "empty.dat", "")
    put("pointfile", "only_comments.dat", "' nothing\n// here\n\t\n")
    put("pointfile", "two_columns.dat", "1 2\n3 4\n")
    put("pointfile", "three_columns_header.dat", "x y z\n1 2 3\n")
    put("pointfile", "header_only.dat", "x y z v\n")
    put("pointfile", "lone_cr.dat", "\r")
    put("pointfile", "cr_only_lines.dat", "1 2 3 4\r5 6 7 8\r9 9 9 9\r")
    put("pointfile", "nul_bytes.dat", b"1 2 3 4\n\0\0\0\0\n5\x006 7 8\n")
    put("pointfile", "long_line.dat", "1 2 3 4\n" + "9" * 3000 + " 1 2 3\n" + " ".join(["1"] * 600) + "\n")
    put("pointfile", "invalid_utf8.dat", b"1 2 3 4\n\xff\xfe\x80 2 3 4\n\xc3\x28 1 1 1\n5 6 7 8\n")
    put("pointfile", "hash_separator.dat", "1#2#3#4\n5 6 7 8\n")


# ------------------------------------------------------------------ Post file
def post_seeds():
    put("postfile", "valid_header_labels.dat", "X,Y,Z,Name\n1,2,3,ZK1\n4,5,6,ZK2\n7,8,9,12.3456\n")
    put("postfile", "valid_no_header.dat", "1 2 3 A\n4 5 6 B\n7 8 9 C\n")
    put("postfile", "valid_two_columns.dat", "1 2\n3 4\n5 6\n")
    put("postfile", "valid_gbk_labels.dat", gbk("东 北 高程 孔号\n1 2 3 钻孔一\n4 5 6 钻孔二\n"))
    put("postfile", "valid_utf8_labels.dat", "1;2;3;钻孔一\n4;5;6;钻孔二\n")
    put("postfile", "valid_comments_crlf.dat", "' c\r\n// c\r\n# c\r\n1|2|3|x\r\n\r\n4|5|6|y\r\n")
    put("postfile", "valid_decimal_labels.dat", "1 2 3 -.5\n4 5 6 +12.\n7 8 9 1e-5\n1 1 1 123.456789\n")
    put("postfile", "header_only.dat", "X Y Z Label\n")
    put("postfile", "missing_fields.dat", "1 2 3 A\n4 5\n7 8 9 C\n")
    put("postfile", "bad_number.dat", "1 2 3 A\n4 x 6 B\n7 8 9 C\n")
    put("postfile", "nan_inf.dat", "1 2 3 A\nnan inf -inf B\n1e400 -1e400 0 C\n")
    put("postfile", "no_line_end.dat", "1 2 3 A\n4 5 6 B")
    put("postfile", "one_column.dat", "123\n456\n")
    put("postfile", "empty.dat", "")
    put("postfile", "only_comments.dat", "'\n#\n//\n!\n \t \n")
    put("postfile", "single_chars.dat", "1\n2\n3 4\n")
    put("postfile", "long_label.dat", "1 2 3 " + "L" * 2000 + "\n")
    put("postfile", "many_columns.dat", " ".join(str(i) for i in range(200)) + "\n" + " ".join("1" * 200) + "\n")
    put("postfile", "invalid_utf8.dat", b"1 2 3 \xff\xfe\n4 5 6 \xc3\x28\n")
    put("postfile", "nul_bytes.dat", b"1 2 3 A\0B\n\0\0\n4 5 6 C\n")


# --------------------------------------------------------------- colour files
def color_seeds():
    put("colorfile", "valid.clr", "ColorMap 1 1\n0\t0\t0\t255\n25 0 255 255\n50 0 255 0\n75 255 255 0\n100 255 0 0\n")
    put("colorfile", "valid_crlf_blank.clr", "ColorMap 1 1\r\n\r\n0 10 20 30\r\n   \r\n100 40 50 60\r\n")
    put("colorfile", "valid_rgb.lvl",
        "LVL2\n'Level Flags LColor LStyle LWidth FFGColor FBGColor FPattern FMode\n"
        "-1.000000 0 \"Black\" \"Solid\" 0 \"R0 G0 B255\" \"R1 G1 B1\" \"Solid\" 1 1 1\n"
        "2.500000 0 \"Black\" \"Solid\" 0 \"R255 G0 B0\" \"R2 G2 B2\" \"Solid\" 1 1 1\n")
    put("colorfile", "valid_named.lvl",
        "LVL2\n0 1 Black Solid 0 Red White Solid 1\n1 1 Black Solid 0 \"Light Blue\" White Solid 1\n")
    put("colorfile", "valid_gbk.lvl",
        gbk("LVL2\n'等级 标志 线色 线条式样 线宽 填充前景色 填充背景色 填充图案 F模式\n"
            "-10.000000 0 \"Black\" \"纯色\" 0 \"R0 G0 B255\" \"R1 G1 B1\" \"纯色\" 1 1 1\n"))
    put("colorfile", "many_entries.clr", "ColorMap 1 1\n" + "".join("%d 1 2 3\n" % (i % 100) for i in range(520)))
    put("colorfile", "bad_line.clr", "ColorMap 1 1\n0 0 0 255\nnot a line\n100 1 1 1\n")
    put("colorfile", "bad_line.lvl", "LVL2\n0 1 Black Solid 0 Red White Solid 1\n0 1 2\n")
    put("colorfile", "nan_inf.clr", "ColorMap 1 1\nnan 1 2 3\ninf 4 5 6\n-inf 7 8 9\n1e400 1 1 1\n")
    put("colorfile", "nan_inf.lvl", "LVL2\nnan 1 Black Solid 0 Red White Solid 1\ninf 1 B S 0 \"R1 G2 B3\" W S 1\n")
    put("colorfile", "huge_components.clr", "ColorMap 1 1\n0 99999999999999999999 -5 256\n50 -1 -2 -3\n")
    put("colorfile", "huge_components.lvl", "LVL2\n0 1 B S 0 \"R99999999999 G-5 B256\" W S 1\n")
    put("colorfile", "unclosed_quote.lvl", "LVL2\n0 1 Black Solid 0 \"R1 G2 B3 White Solid 1\n")
    put("colorfile", "header_only.clr", "ColorMap 1 1\n")
    put("colorfile", "header_only.lvl", "LVL2")
    put("colorfile", "no_line_end.clr", "ColorMap 1 1\n0 1 2 3\n100 4 5 6")
    put("colorfile", "wrong_magic.clr", "ColourMap 1 1\n0 1 2 3\n")
    put("colorfile", "empty.clr", "")
    put("colorfile", "short_lines.clr", "a\nbb\nccc\n")
    put("colorfile", "gbk_first_line.lvl", gbk("色标文件\n0 1 2 3\n"))
    put("colorfile", "invalid_utf8.lvl", b"LVL2\n0 1 \xff\xfe 0 \"R1 G2 B3\" \xc3\x28 S 1\n")


# ------------------------------------------------------------------- BMP files
def bmp(width, height, bpp, pixels=None, palette=None, compression=0, masks=None, info=40, offset=None,
        colors_used=0):
    stride = ((width * bpp + 31) // 32) * 4 if width > 0 else 0
    rows = abs(height)
    if pixels is None:
        pixels = bytes((i * 37) & 0xFF for i in range(stride * rows))
    if palette is None and bpp <= 8:
        n = colors_used or (1 << bpp)
        palette = b"".join(bytes(((i * 50) & 255, (i * 90) & 255, (i * 20) & 255, 0)) for i in range(n))
    palette = palette or b""
    extra = b""
    if info == 40:
        head = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, compression, (stride * rows) & 0xFFFFFFFF, 2835, 2835,
                           colors_used, 0)
        if compression == 3:
            extra = struct.pack("<3I", *masks)
    elif info == 12:
        head = struct.pack("<IHHHH", 12, width & 0xFFFF, height & 0xFFFF, 1, bpp)
    else:
        head = struct.pack("<IiiHHIIiiII", info, width, height, 1, bpp, compression, (stride * rows) & 0xFFFFFFFF, 0, 0,
                           colors_used, 0) + struct.pack("<3I", *(masks or (0, 0, 0))) + bytes(info - 52)
    pos = 14 + len(head) + len(extra) + len(palette)
    if offset is None:
        offset = pos
    gap = offset - pos if 0 < offset - pos < 4096 else 0  # an offset beyond the file stays unfilled
    body = head + extra + palette + bytes(gap) + pixels
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, offset) + body


def bmp_seeds():
    for bpp in (1, 4, 8, 16, 24, 32):
        put("bmp", "valid_%dbpp.bmp" % bpp, bmp(5, 3, bpp))
        put("picture", "valid_%dbpp.bmp" % bpp, bmp(5, 3, bpp))
    put("bmp", "valid_top_down.bmp", bmp(4, -3, 24))
    put("bmp", "valid_bitfields_16.bmp", bmp(3, 2, 16, compression=3, masks=(0xF800, 0x07E0, 0x001F)))
    put("bmp", "valid_bitfields_32.bmp", bmp(3, 2, 32, compression=3, masks=(0xFF000000, 0xFF0000, 0xFF00)))
    put("bmp", "valid_v4_header.bmp", bmp(3, 2, 32, info=108, compression=3, masks=(0xFF0000, 0xFF00, 0xFF)))
    put("bmp", "valid_core_header.bmp", bmp(3, 2, 8, info=12, palette=bytes(range(256 * 3 % 256)) * 3))
    put("bmp", "valid_small_palette.bmp", bmp(4, 2, 8, colors_used=2))
    good = bmp(5, 3, 24)
    put("bmp", "magic_only.bmp", b"BM")
    put("bmp", "cut_in_file_header.bmp", good[:10])
    put("bmp", "cut_in_info_header.bmp", good[:30])
    put("bmp", "cut_in_palette.bmp", bmp(4, 2, 8)[:14 + 40 + 100])
    put("bmp", "cut_in_pixels.bmp", good[:-7])
    put("bmp", "wrong_magic.bmp", b"MB" + good[2:])
    put("bmp", "size_huge.bmp", bmp(0x7FFFFFFF, 0x7FFFFFFF, 24, pixels=b"\0" * 16))
    put("bmp", "size_negative_width.bmp", bmp(-5, 3, 24, pixels=b"\0" * 48))
    put("bmp", "size_min_height.bmp", bmp(2, -0x80000000, 24, pixels=b"\0" * 16))
    put("bmp", "size_zero.bmp", bmp(0, 0, 24, pixels=b""))
    put("bmp", "palette_too_large.bmp", bmp(2, 2, 8, colors_used=100000, palette=b"\0" * 64))
    put("bmp", "offset_beyond_file.bmp", bmp(5, 3, 24, offset=0x7FFFFFFF))
    put("bmp", "depth_unsupported.bmp", bmp(3, 2, 7, pixels=b"\0" * 8))
    put("bmp", "rle8_compressed.bmp", bmp(3, 2, 8, compression=1))
    put("bmp", "bitfields_zero_masks.bmp", bmp(3, 2, 16, compression=3, masks=(0, 0, 0)))
    put("bmp", "bitfields_full_masks.bmp", bmp(3, 2, 32, compression=3, masks=(0xFFFFFFFF, 0xFFFFFFFF, 1)))
    put("bmp", "header_size_odd.bmp", good[:14] + struct.pack("<I", 200) + good[18:])


# ------------------------------------------------------------ JPEG and PNG
def picture_seeds():
    with tempfile.TemporaryDirectory() as tmp:
        made = {}
        jobs = {
            "valid_rgb.jpg": ["-size", "7x5", "gradient:red-blue", "-quality", "80"],
            "valid_gray.jpg": ["-size", "6x4", "gradient:white-black", "-colorspace", "Gray"],
            "valid_progressive.jpg": ["-size", "9x7", "plasma:fractal", "-seed", "1", "-interlace", "JPEG"],
            "valid_subsampled.jpg": ["-size", "17x9", "gradient:green-yellow", "-sampling-factor", "2x2"],
            "valid_cmyk.jpg": ["-size", "4x4", "xc:orange", "-colorspace", "CMYK"],
            "valid_rgb.png": ["-size", "5x4", "gradient:red-blue"],
            "valid_gray_alpha.png": ["-size", "3x3", "xc:gray", "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%"],
            "valid_palette.png": ["-size", "4x3", "xc:red", "-type", "Palette"],
            "valid_16bit.png": ["-size", "3x2", "gradient:", "-depth", "16"],
        }
        for name, args in jobs.items():
            out = os.path.join(tmp, name)
            subprocess.run(["convert", *args, out], check=True, capture_output=True)
            with open(out, "rb") as f:
                made[name] = f.read()
        for name, data in made.items():
            put("picture", name, data)
        jpg = made["valid_rgb.jpg"]
        put("picture", "jpeg_soi_only.jpg", jpg[:3])
        put("picture", "jpeg_cut_in_header.jpg", jpg[:40])
        put("picture", "jpeg_cut_in_scan.jpg", jpg[: len(jpg) - 30])
        put("picture", "jpeg_no_eoi.jpg", jpg[:-2])
        sof = jpg.find(b"\xff\xc0")
        if sof > 0:
            big = bytearray(jpg)
            big[sof + 5:sof + 9] = b"\xff\xff\xff\xff"  # 65535 x 65535
            put("picture", "jpeg_size_huge.jpg", bytes(big))
            zero = bytearray(jpg)
            zero[sof + 5:sof + 9] = b"\0\0\0\0"
            put("picture", "jpeg_size_zero.jpg", bytes(zero))
        prog = made["valid_progressive.jpg"]
        sof = prog.find(b"\xff\xc2")
        if sof > 0:
            big = bytearray(prog)
            big[sof + 5:sof + 9] = b"\x7f\xff\x7f\xff"  # 32767 x 32767, progressive
            put("picture", "jpeg_progressive_size_huge.jpg", bytes(big))
        png = made["valid_rgb.png"]
        put("picture", "png_signature_only.png", png[:8])
        put("picture", "png_cut_in_ihdr.png", png[:20])
        put("picture", "png_cut_in_data.png", png[: len(png) - 20])
        huge = bytearray(png)
        huge[16:24] = struct.pack(">II", 0x7FFFFFFF, 0x7FFFFFFF)
        put("picture", "png_size_huge.png", bytes(huge))
    put("picture", "unknown_format.gif", b"GIF89a\x01\x00\x01\x00")
    put("picture", "empty.jpg", b"")


# ------------------------------------------------------------ Surfer GRID
def dsbb(nx, ny, values=None, ext=(0, 10, 0, 20, -1, 7), magic=b"DSBB"):
    head = magic + struct.pack("<hh", nx, ny) + struct.pack("<6d", *ext)
    if values is None:
        n = max(nx, 0) * max(ny, 0)
        values = [-1 + 8 * i / max(n - 1, 1) for i in range(n)]
    return head + struct.pack("<%df" % len(values), *values)


def dsrb(nrow, ncol, values=None, head=(0, 0, 5, 10, -1, 7, 0, 1.70141e38), grid_size=72, data_size=None,
         extra=b"", data=True):
    out = b"DSRB" + struct.pack("<ii", 4, 2) + extra
    out += b"GRID" + struct.pack("<i", grid_size) + struct.pack("<ii", nrow, ncol) + struct.pack("<8d", *head)
    if grid_size > 72:
        out += bytes(grid_size - 72)
    if values is None:
        n = max(nrow, 0) * max(ncol, 0)
        values = [-1 + 8 * i / max(n - 1, 1) for i in range(n)]
    if data:
        body = struct.pack("<%dd" % len(values), *values)
        out += b"DATA" + struct.pack("<i", len(body) if data_size is None else data_size) + body
    return out


def surfer_seeds():
    nan, inf = float("nan"), float("inf")
    six, seven = dsbb(3, 2), dsrb(2, 3)
    put("surfergrid", "valid_6_3x2.grd", six)
    put("surfergrid", "valid_6_blanks.grd", dsbb(2, 2, [1.70141e38, 1e11, 0, 1]))
    put("surfergrid", "valid_6_reversed_range.grd", dsbb(3, 2, ext=(0, 10, 0, 20, 7, -1)))
    put("surfergrid", "valid_7_3x2.grd", seven)
    put("surfergrid", "valid_7_blank_value.grd", dsrb(2, 2, [5, -99, 1, 2], head=(0, 0, 1, 1, -99, 5, 0, -99)))
    put("surfergrid", "valid_7_other_section.grd", dsrb(2, 3, extra=b"FLTI" + struct.pack("<i", 8) + bytes(8)))
    put("surfergrid", "valid_7_large_grid_section.grd", dsrb(2, 3, grid_size=88))
    put("surfergrid", "valid_7_volume_size.grd", dsrb(2, 3, [0, 1, 2, 3, 4, 5]))  # 3 x 2: the volume's nx x nz
    put("surfergrid", "values_nan_inf.grd", dsrb(2, 2, [nan, inf, -inf, 1]))
    put("surfergrid", "head_nan.grd", dsrb(2, 2, head=(nan, inf, 0, 0, nan, inf, nan, nan)))
    put("surfergrid", "spacing_zero.grd", dsrb(2, 2, head=(0, 0, 0, 0, -1, 7, 0, 1.70141e38)))
    put("surfergrid", "extents_nan_6.grd", dsbb(2, 2, ext=(nan, 1, inf, -inf, nan, nan)))
    put("surfergrid", "extents_equal_6.grd", dsbb(2, 2, ext=(1, 1, 2, 2, 0, 0)))
    put("surfergrid", "empty.grd", b"")
    put("surfergrid", "magic_only_6.grd", b"DSBB")
    put("surfergrid", "magic_only_7.grd", b"DSRB")
    put("surfergrid", "wrong_magic.grd", b"DSGD" + six[4:])
    put("surfergrid", "text_grid.grd", b"DSAA\r\n3 2\r\n0 10\r\n0 20\r\n-1 7\r\n1 2 3\r\n4 5 6\r\n")
    put("surfergrid", "cut_in_counts_6.grd", six[:6])
    put("surfergrid", "cut_in_extents_6.grd", six[:30])
    put("surfergrid", "cut_in_values_6.grd", six[:-3])
    put("surfergrid", "cut_in_grid_7.grd", seven[:40])
    put("surfergrid", "cut_in_data_7.grd", seven[:-5])
    put("surfergrid", "no_data_7.grd", dsrb(2, 3, data=False))
    put("surfergrid", "no_grid_7.grd", b"DSRB" + struct.pack("<ii", 4, 2) + b"DATA" + struct.pack("<i", 16) + bytes(16))
    put("surfergrid", "counts_negative_6.grd", dsbb(-3, 2, [0] * 6))
    put("surfergrid", "counts_zero_7.grd", dsrb(0, 0, []))
    put("surfergrid", "counts_huge_6.grd", dsbb(32767, 32767, [0] * 4))
    put("surfergrid", "counts_huge_7.grd", dsrb(0x7FFFFFFF, 0x7FFFFFFF, [0] * 4))
    put("surfergrid", "counts_overflow_7.grd", dsrb(65536, 65536, [0] * 4))
    put("surfergrid", "section_size_negative.grd", dsrb(2, 3, grid_size=-72))
    put("surfergrid", "section_size_huge.grd", dsrb(2, 3, extra=b"FLTI" + struct.pack("<i", 0x7FFFFFFF)))
    put("surfergrid", "data_size_small.grd", dsrb(2, 3, data_size=8))
    put("surfergrid", "data_size_negative.grd", dsrb(2, 3, data_size=-48))


# ------------------------------------------------------------ 3D grid object
def grid3d_seeds():
    nan, inf = float("nan"), float("inf")
    good = grid(3, 2, 2)
    put("grid3d", "valid_3x2x2.grd", good)
    put("grid3d", "valid_one_node.grd", grid(1, 1, 1, [4]))
    put("grid3d", "valid_flat.grd", grid(4, 1, 3))
    put("grid3d", "valid_blanks.grd", grid(2, 2, 2, [1e38, 1e11, 0, 1, 2, 3, 4, 5]))
    put("grid3d", "valid_with_extra_bytes.grd", good + b"extra")
    put("grid3d", "range_nan.grd", grid(2, 2, 2, vrange=(nan, inf)))
    put("grid3d", "range_reversed.grd", grid(2, 2, 2, vrange=(7, -1)))
    put("grid3d", "values_nan_inf.grd", grid(2, 2, 2, [nan, inf, -inf, 0, 1, 2, nan, 3]))
    put("grid3d", "all_blank.grd", grid(2, 1, 1, [nan, 1e20], vrange=(nan, nan)))
    put("grid3d", "extents_nan.grd", grid(2, 2, 2, ext=(nan, 1, 0, inf, -inf, 0)))
    put("grid3d", "empty.grd", b"")
    put("grid3d", "magic_only.grd", b"DSGD")
    put("grid3d", "wrong_magic.grd", b"DSBB" + good[4:])
    put("grid3d", "cut_in_counts.grd", good[:10])
    put("grid3d", "cut_in_extents.grd", good[:40])
    put("grid3d", "header_only.grd", good[:80])
    put("grid3d", "cut_in_values.grd", good[:-2])
    put("grid3d", "counts_beyond_file.grd", grid(100, 100, 100, [0] * 8))
    put("grid3d", "counts_zero.grd", grid(0, 2, 2, []))
    put("grid3d", "counts_negative.grd", grid(-3, -2, 2, [0] * 12))
    put("grid3d", "counts_huge.grd", grid(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, [0] * 8))
    put("grid3d", "counts_product_2_31.grd", grid(65536, 32768, 1, [0] * 8))


# ------------------------------------------------------------------ well log
def well_seeds():
    put("welllog", "valid_pos.txt", "pos 100 200 50\ndepth log\n0 10\n5 12.5\n10 9\n")
    put("welllog", "valid_no_head.txt", "0,1\n1,2\n2,3\n")
    put("welllog", "valid_comments_crlf.txt", "' well ZK1\r\n// logged 2026\r\nPOSITION\t1\t2\t3\r\n\r\n0|1\r\n1|2\r\n")
    put("welllog", "valid_gbk_header.txt", gbk("井位 1 2 3\n深度 电阻率\n0 10\n1 11\n"))
    put("welllog", "valid_utf8_header.txt", "深度 电阻率\n0 10\n1 11\n")
    put("welllog", "valid_number_header.txt", "3\n0 1\n1 2\n2 3\n")
    put("welllog", "valid_many_columns.txt", "0 1 2 3 4\n1 2 3 4 5\n")
    put("welllog", "pos_short.txt", "pos 1\n0 1\n")
    put("welllog", "pos_nan.txt", "pos nan inf -inf\n0 1\n")
    put("welllog", "bad_line_after_data.txt", "0 1\n1 2\nabc def\n3 4\n")
    put("welllog", "one_column_after_data.txt", "0 1\n5\n")
    put("welllog", "nan_inf.txt", "nan 1\ninf 2\n1 -inf\n1e400 1e-400\n")
    put("welllog", "no_line_end.txt", "0 1\n1 2")
    put("welllog", "empty.txt", "")
    put("welllog", "only_separators.txt", ", | \t\n,,,\n")
    put("welllog", "only_header.txt", "pos 1 2 3\ndepth value\n")
    put("welllog", "cr_only.txt", "0 1\r1 2\r2 3\r")
    put("welllog", "nul_bytes.txt", b"0 1\n\0\0\n1\x002\n")
    put("welllog", "invalid_utf8.txt", b"\xff\xfe 1 2\n0 1\n\xc3\x28 5\n")
    put("welllog", "long_line.txt", "0 1\n" + "9" * 3000 + " 2\n")
    put("welllog", "long_header.txt", "pos " + " ".join(["1"] * 500) + "\n0 1\n")


# ---------------------------------------------------------------- scene file
def scene_seeds():
    """Scene files written by the batch tool from the grid seeds (skipped
    without a built build/cli/voxmira-cli), then damaged at known places:
    the version at 0, the display mode at 4, the counts at 8..19."""
    cli = os.path.join(HERE, "..", "..", "build", "cli", "voxmira-cli")
    if not os.access(cli, os.X_OK):
        print("scene seeds skipped: build/cli/voxmira-cli is not built", file=sys.stderr)
        return
    made = {}
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.grd")
        for name, data, mode in (("valid_voxel.g3d", grid(3, 2, 2), "voxel"), ("valid_iso.g3d", grid(3, 3, 2), "iso"),
                                 ("valid_blanks.g3d", grid(2, 2, 2, [1e38, 0, 1, 2, 3, 4, 5, 6]), "voxel")):
            with open(src, "wb") as f:
                f.write(data)
            out = os.path.join(tmp, name)
            subprocess.run([cli, "scene", src, "--out", out, "--mode", mode], check=True, capture_output=True)
            with open(out, "rb") as f:
                made[name] = f.read()
    for name, data in made.items():
        put("scenefile", name, data)
    good = made["valid_voxel.g3d"]

    def patch(offset, fmt, *v):
        return good[:offset] + struct.pack(fmt, *v) + good[offset + struct.calcsize(fmt):]

    put("scenefile", "empty.g3d", b"")
    put("scenefile", "version_old.g3d", patch(0, "<i", 8197))
    put("scenefile", "version_unknown.g3d", patch(0, "<i", 1287))
    put("scenefile", "wrong_magic_grid.g3d", grid(3, 2, 2))
    put("scenefile", "mode_unknown.g3d", patch(4, "<i", 7))
    put("scenefile", "counts_negative.g3d", patch(8, "<3i", -3, 2, 2))
    put("scenefile", "counts_huge.g3d", patch(8, "<3i", 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF))
    put("scenefile", "counts_beyond_file.g3d", patch(8, "<3i", 100, 100, 100))
    put("scenefile", "counts_one.g3d", patch(8, "<3i", 1, 2, 2))
    put("scenefile", "extents_nan.g3d", patch(20, "<2d", float("nan"), float("inf")))
    for cut in (2, 10, 40, 100, len(good) // 3, len(good) // 2, len(good) - 200, len(good) - 9, len(good) - 1):
        if 0 < cut < len(good):
            put("scenefile", "cut_at_%d.g3d" % cut, good[:cut])
    put("scenefile", "extra_bytes.g3d", good + b"extra")
    object_seeds(good)


def object_record(kind, nrow=2, ncol=3, counts=(0, 0, 0), nodes=None, overlay=None, texture=b"",
                  node_count=None, overlay_count=None, well=b"W1"):
    """One scene object record as the scene file holds it (kind: 0 GRID
    slice, 1 surface, 2 solid, 10 terrain, 11 well log)."""
    if kind == 2:
        d = counts[0] * counts[1] * counts[2]
    elif kind == 11:
        d = counts[1]
    else:
        d = nrow * ncol
    nodes = [float(i % 5) for i in range(d)] if nodes is None else nodes
    overlay = [float(i % 3) for i in range(d)] if overlay is None else overlay
    r = struct.pack("<5iI", 1288, kind, 11, nrow, ncol, 0)
    r += struct.pack("<8d", 1.5, -2.25, 0.5, 0.75, -9, 9, 0, 1.70141e38)
    r += struct.pack("<B", 1)
    r += struct.pack("<17d", 1, 2, 3, 4, 5, 6, -1, 7, 0.1, 0, 0, 0, 45, 0, 1, 1, 2)
    r += struct.pack("<4i", counts[0], counts[1], counts[2], 1)
    r += struct.pack("<11d", 0.5, 0.75, 1, 0, 10, 0, 20, -5, 0, -1, 7)
    r += struct.pack("<3d", 1, 2, 0)
    r += well.ljust(20, b"\0")[:20]
    r += struct.pack("<di", 1.0, 0xffffff) + b"\1"
    r += struct.pack("<di", 1.0, 0xff00ff) + b"\1"
    r += struct.pack("<d", 0.5) + b"\0"
    r += struct.pack("<i3i", 0, 0, 0, 0) + b"\0" + (b"\1" if texture else b"\0")
    r += struct.pack("<i", len(texture)) + texture
    nc = (d if nodes else 0) if node_count is None else node_count
    oc = (0 if kind == 2 else (d if overlay else 0)) if overlay_count is None else overlay_count
    r += struct.pack("<2i", nc, oc)
    if nc > 0 and nodes:
        r += struct.pack("<%dd" % d, *nodes)
    if oc > 0 and kind != 2 and overlay:
        r += struct.pack("<%dd" % d, *overlay)
    # The object's colour scale: 3 entries over -1..7.
    r += struct.pack("<i2d", 3, -1, 7)
    for i, rgb in enumerate(((0, 0, 255), (0, 255, 0), (255, 0, 0))):
        r += struct.pack("<f", -1 + 4 * i) + bytes(rgb)
    return r


def object_seeds(good):
    """Scenes holding scene objects: every kind and a terrain that fits the
    3 x 2 x 2 volume of the voxel seed (one node per volume column), read
    past the stored volume's tail (whose last 8 bytes are the terrain flag
    and the object count), then the same damaged inside the records."""
    head = good[:-8]

    def scene(terrain, objects):
        return head + struct.pack("<2i", 1 if terrain else 0, len(objects)) + (terrain or b"") + b"".join(objects)

    terrain = object_record(10, nrow=2, ncol=3)
    every = [object_record(0), object_record(1), object_record(1, overlay=[]),
             object_record(2, counts=(2, 2, 2)), object_record(11, nrow=1, ncol=1, counts=(0, 4, 0)),
             object_record(1, texture=b"/tmp/texture.bmp")]
    full = scene(terrain, every)
    put("scenefile", "objects_every_kind.g3d", scene(None, every))
    put("scenefile", "objects_and_terrain.g3d", full)
    put("scenefile", "terrain_only.g3d", scene(terrain, []))
    put("scenefile", "terrain_not_fitting.g3d", scene(object_record(10, nrow=3, ncol=3), []))
    put("scenefile", "object_overlay_without_nodes.g3d",
        scene(None, [object_record(1, nodes=[], node_count=0, overlay_count=3111)]))
    put("scenefile", "well_without_depths.g3d",
        scene(None, [object_record(11, nrow=1, ncol=1, counts=(0, 4, 0), nodes=[], node_count=0)]))
    put("scenefile", "object_counts_huge.g3d",
        scene(None, [object_record(1, nrow=0x7fff, ncol=0x7fff, nodes=[], overlay=[], node_count=1)]))
    put("scenefile", "object_type_unknown.g3d", scene(None, [object_record(101)]))
    nan_corner = bytearray(object_record(1))
    nan_corner[24:32] = struct.pack("<d", float("nan"))  # xLL
    put("scenefile", "object_geometry_nan.g3d", scene(None, [bytes(nan_corner)]))
    put("scenefile", "object_count_beyond_file.g3d", head + struct.pack("<2i", 0, 100000) + every[0])
    for cut in range(len(head) + 8 + 4, len(full), max(1, (len(full) - len(head)) // 23)):
        put("scenefile", "objects_cut_at_%d.g3d" % cut, full[:cut])


# ---------------------------------------------------------------- VTK image data
def vti(data_array, appended=None, encoding="raw", origin="0 0 0", spacing="1 2 3", extent="0 2 0 1 0 1",
        header="UInt64", comment="", compressed=False):
    head = ('<?xml version="1.0"?>\n%s<VTKFile type="ImageData" version="1.0" byte_order="LittleEndian" '
            'header_type="%s"%s>\n'
            '  <ImageData WholeExtent="%s" Origin="%s" Spacing="%s">\n'
            '    <FieldData><DataArray type="Float64" Name="ValueRange" NumberOfTuples="2" format="ascii">0 11'
            '</DataArray></FieldData>\n'
            '    <Piece Extent="%s"><PointData Scalars="value">%s</PointData></Piece>\n  </ImageData>\n'
            % (comment, header, ' compressor="vtkZLibDataCompressor"' if compressed else "", extent, origin, spacing,
               extent, data_array)).encode()
    if appended is None:
        return head + b"</VTKFile>\n"
    return head + ('  <AppendedData encoding="%s">\n   _' % encoding).encode() + appended + \
        b"\n  </AppendedData>\n</VTKFile>\n"


def vti_seeds():
    import base64
    import zlib
    values = struct.pack("<12f", *[float(i) for i in range(12)])
    plain = struct.pack("<Q", len(values)) + values
    packed = zlib.compress(values)
    compressed = struct.pack("<4Q", 1, len(values), len(values), len(packed)) + packed
    arr = '<DataArray type="Float32" Name="value" format="%s"%s>%s</DataArray>'
    raw = vti(arr % ("appended", ' offset="0"', ""), plain)
    put("vtifile", "valid_appended_raw.vti", raw)
    put("vtifile", "valid_appended_base64.vti", vti(arr % ("appended", ' offset="0"', ""), base64.b64encode(plain),
                                                    encoding="base64"))
    put("vtifile", "valid_inline_ascii.vti", vti(arr % ("ascii", "", " ".join(str(i) for i in range(12)))))
    put("vtifile", "valid_inline_base64.vti", vti(arr % ("binary", "", base64.b64encode(plain).decode())))
    put("vtifile", "valid_zlib.vti", vti(arr % ("appended", ' offset="0"', ""), compressed, compressed=True))
    put("vtifile", "valid_uint32_header.vti", vti(arr % ("appended", ' offset="0"', ""),
                                                  struct.pack("<I", len(values)) + values, header="UInt32"))
    put("vtifile", "appended_named_in_comment.vti", vti(arr % ("appended", ' offset="0"', ""), plain,
                                                        comment="<!-- <AppendedData> -->\n"))
    put("vtifile", "origin_nan.vti", vti(arr % ("appended", ' offset="0"', ""), plain, origin="nan 0 0"))
    put("vtifile", "spacing_huge.vti", vti(arr % ("appended", ' offset="0"', ""), plain, spacing="1e308 1 1"))
    put("vtifile", "spacing_subnormal.vti", vti(arr % ("appended", ' offset="0"', ""), plain, spacing="1e-320 1 1"))
    put("vtifile", "offset_beyond.vti", vti(arr % ("appended", ' offset="99999"', ""), plain))
    put("vtifile", "extent_huge.vti", vti(arr % ("appended", ' offset="0"', ""), plain, extent="0 99999 0 99999 0 9"))
    for cut in (10, 100, len(raw) // 2, len(raw) - 60, len(raw) - 30, len(raw) - 5):
        put("vtifile", "appended_cut_at_%d.vti" % cut, raw[:cut])


# ------------------------------------------------------------------ VTK image data
def lz4_literals(data):
    """One LZ4 block holding `data` as literals only (what a decoder must take)."""
    n = len(data)
    out = bytearray([min(n, 15) << 4])
    if n >= 15:
        rest = n - 15
        while rest >= 255:
            out.append(255)
            rest -= 255
        out.append(rest)
    return bytes(out) + data


def vti_seeds():
    import base64
    import lzma
    import zlib

    values = [1.5, -2.0, 3.25, 4.0, 5.0, 6.0, 7.0, float("nan"), 9.0, 10.0, 11.0, 1e20]
    raw = struct.pack("<12f", *values)

    def doc(arrays, root="", appended=None, extent="0 2 0 1 0 1"):
        s = ('<?xml version="1.0"?>\n<VTKFile type="ImageData" version="1.0" byte_order="LittleEndian" '
             'header_type="UInt32"%s>\n  <ImageData WholeExtent="%s" Origin="0 0 0" Spacing="1 1 1">\n'
             '    <Piece Extent="%s">\n      <PointData Scalars="value">\n%s      </PointData>\n'
             '    </Piece>\n  </ImageData>\n' % (root, extent, extent, arrays)).encode()
        if appended is not None:
            s += b'  <AppendedData encoding="raw">\n   _' + appended + b"\n  </AppendedData>\n"
        return s + b"</VTKFile>\n"

    def array(fmt, body="", name="value", typ="Float32", extra=""):
        if not body:
            return '        <DataArray Name="%s" type="%s" format="%s"%s/>\n' % (name, typ, fmt, extra)
        return '        <DataArray Name="%s" type="%s" format="%s"%s>%s</DataArray>\n' % (name, typ, fmt, extra, body)

    def packed(pack, block=24):
        blocks = [pack(raw[i:i + block]) for i in range(0, len(raw), block)]
        head = struct.pack("<3I", len(blocks), block, len(raw) % block)
        head += b"".join(struct.pack("<I", len(b)) for b in blocks)
        return head, b"".join(blocks)

    ascii_values = " ".join("nan" if math.isnan(v) else repr(v) for v in values)
    put("vtifile", "valid_ascii_values.vti", doc(array("ascii", ascii_values)))
    put("vtifile", "valid_base64_inline.vti",
        doc(array("binary", base64.b64encode(struct.pack("<I", len(raw)) + raw).decode())))
    put("vtifile", "valid_raw_appended.vti",
        doc(array("appended", extra=' offset="0"'), appended=struct.pack("<I", len(raw)) + raw))
    for name, compressor, pack in (("zlib", "vtkZLibDataCompressor", zlib.compress),
                                   ("lz4", "vtkLZ4DataCompressor", lz4_literals),
                                   ("lzma", "vtkLZMADataCompressor", lambda b: lzma.compress(b, format=lzma.FORMAT_XZ))):
        head, blocks = packed(pack)
        good = doc(array("binary", base64.b64encode(head).decode() + base64.b64encode(blocks).decode()),
                   root=' compressor="%s"' % compressor)
        put("vtifile", "packed_%s.vti" % name, good)
        put("vtifile", "appended_%s.vti" % name,
            doc(array("appended", extra=' offset="0"'), root=' compressor="%s"' % compressor, appended=head + blocks))
        put("vtifile", "cut_%s.vti" % name, good[:len(good) * 2 // 3])
        wrong = bytearray(head + blocks)
        wrong[len(head) + 2] ^= 0x5A
        put("vtifile", "damaged_%s.vti" % name,
            doc(array("appended", extra=' offset="0"'), root=' compressor="%s"' % compressor, appended=bytes(wrong)))
    two = array("ascii", ascii_values, name="other", typ="Float64") + array("ascii", ascii_values)
    put("vtifile", "two_arrays.vti", doc(two))
    put("vtifile", "vectors.vti", doc(array("ascii", "1 2 3", extra=' NumberOfComponents="3"')))
    put("vtifile", "huge_extent.vti", doc(array("appended", extra=' offset="0"'),
                                          appended=struct.pack("<I", len(raw)) + raw, extent="0 100000 0 100000 0 100000"))
    put("vtifile", "count_beyond_data.vti",
        doc(array("appended", extra=' offset="0"'), appended=struct.pack("<I", 1 << 30) + raw))
    put("vtifile", "offset_past_end.vti", doc(array("appended", extra=' offset="99999"'), appended=b"x"))
    put("vtifile", "unclosed.vti", doc(array("ascii", ascii_values))[:-12])
    put("vtifile", "empty.vti", b"")
    put("vtifile", "not_xml.vti", b"\x00\x01binary\xff")


# ------------------------------------------------------- SEG-Y, NetCDF, Voxet
def segy_seeds():
    """Small cubes written by segyio, and the damaged shapes of their headers."""
    import numpy as np
    import segyio
    tmp = tempfile.mkdtemp()

    def cube(name, fmt=5, endian="big", order=None, ns=4, offsets=False):
        spec = segyio.spec()
        spec.samples = list(range(ns))
        spec.format = fmt
        spec.endian = endian
        order = order or [(il, xl) for il in (1, 2, 3) for xl in (10, 11)]
        spec.tracecount = len(order)
        path = os.path.join(tmp, name)
        with segyio.create(path, spec) as f:
            for t, key in enumerate(order):
                h = {189: key[0], 193: key[1], 9: key[0], 21: key[1], 181: 100 * key[0], 185: 50 * key[1], 71: -10,
                     segyio.su.dt: 4000}
                if offsets:
                    h[37] = 100 * (t % 2)
                f.header[t] = h
                f.trace[t] = np.arange(ns, dtype=np.float32) * (t + 1)
        with open(path, "rb") as f:
            return f.read()

    good = cube("ieee.sgy")
    put("segyfile", "ieee.sgy", good)
    put("segyfile", "ibm.sgy", cube("ibm.sgy", fmt=1))
    put("segyfile", "int16.sgy", cube("i16.sgy", fmt=3))
    put("segyfile", "int32_little.sgy", cube("i32.sgy", fmt=2, endian="little"))
    put("segyfile", "crossline_sorted.sgy", cube("xl.sgy", order=[(il, xl) for xl in (10, 11) for il in (1, 2, 3)]))
    put("segyfile", "unsorted.sgy", cube("un.sgy", order=[(2, 11), (1, 10), (3, 11), (1, 11), (3, 10), (2, 10)]))
    put("segyfile", "prestack.sgy", cube("pre.sgy", order=[(il, xl) for il in (1, 2) for xl in (10, 11) for _ in (0, 1)],
                                         offsets=True))
    put("segyfile", "line_2d.sgy", cube("2d.sgy", order=[(1, xl) for xl in range(10, 16)]))
    put("segyfile", "missing_trace.sgy", cube("miss.sgy", order=[(il, xl) for il in (1, 2, 3) for xl in (10, 11)][:-1]))

    def patch(offset, fmt, *v):
        return good[:offset] + struct.pack(fmt, *v) + good[offset + struct.calcsize(fmt):]

    put("segyfile", "samples_negative.sgy", patch(3220, ">h", -4))
    put("segyfile", "samples_zero.sgy", patch(3220, ">h", 0))
    put("segyfile", "interval_negative.sgy", patch(3216, ">h", -4000))
    put("segyfile", "format_unknown.sgy", patch(3224, ">h", 77))
    put("segyfile", "ext_headers_negative.sgy", patch(3504, ">h", -1))
    put("segyfile", "rev2_ext_samples_huge.sgy", patch(3500, ">B", 2)[:3268] + struct.pack(">i", 0x7FFFFFFF) + good[3272:])
    put("segyfile", "rev2_extra_headers.sgy", patch(3500, ">B", 2)[:3506] + struct.pack(">I", 0xFFFFFFFF) + good[3510:])
    put("segyfile", "header_only.sgy", good[:3600])
    for cut in (100, 3599, 3700, len(good) - 3):
        put("segyfile", "cut_at_%d.sgy" % cut, good[:cut])


def netcdf_seeds():
    import numpy as np
    import netCDF4
    tmp = tempfile.mkdtemp()

    def nc(name, fmt="NETCDF3_CLASSIC", dtype="f4", order=("z", "y", "x"), attrs=None, coords=True):
        path = os.path.join(tmp, name)
        with netCDF4.Dataset(path, "w", format=fmt) as d:
            for n, c in zip(order, (2, 3, 4)):
                d.createDimension(n, c)
                if coords:
                    v = d.createVariable(n, "f8", (n,))
                    v[:] = np.arange(c) * 10.0 if n != "y" else np.arange(c)[::-1] * 5.0
                    v.axis = n.upper()
                    if n == "z":
                        v.positive = "down"
            v = d.createVariable("v", dtype, order, fill_value=(-999 if dtype == "i2" else None))
            v.set_auto_maskandscale(False)
            for k, a in (attrs or {}).items():
                setattr(v, k, a)
            v[:] = (np.arange(24).reshape(2, 3, 4) - 5).astype(dtype)
        with open(path, "rb") as f:
            return f.read()

    classic = nc("c.nc")
    put("netcdffile", "classic.nc", classic)
    put("netcdffile", "offset64_yxz.nc", nc("o.nc", fmt="NETCDF3_64BIT_OFFSET", order=("y", "x", "z")))
    put("netcdffile", "packed_int16.nc", nc("p.nc", dtype="i2", attrs={"scale_factor": 0.5, "add_offset": 3.0}))
    put("netcdffile", "no_coordinates.nc", nc("n.nc", coords=False))
    put("netcdffile", "netcdf4.nc", nc("h.nc", fmt="NETCDF4"))
    for cut in (3, 20, 60, len(classic) // 2, len(classic) - 4):
        put("netcdffile", "classic_cut_at_%d.nc" % cut, classic[:cut])


def voxet_seeds():
    head = ("GOCAD Voxet 1\nHEADER {\nname:v\n}\nAXIS_O 0 0 0\nAXIS_U 10 0 0\nAXIS_V 0 20 0\nAXIS_W 0 0 30\n"
            "AXIS_MIN 0 0 0\nAXIS_MAX 1 1 1\nAXIS_N 3 3 3\nAXIS_TYPE even even even\n")
    prop = 'PROPERTY %d "%s"\nPROP_ESIZE %d 4\nPROP_ETYPE %d IEEE\nPROP_NO_DATA_VALUE %d -99999\nPROP_FILE %d %s\n'

    def vo(extra="", props=(("density", "p@@"),)):
        body = "".join(prop % (i, n, i, i, i, i, f) for i, (n, f) in enumerate(props, 1))
        return head + extra + body + "END\n"

    put("voxetfile", "elevation.vo", vo("ZPOSITIVE Elevation\n"))
    put("voxetfile", "depth.vo", vo("ZPOSITIVE Depth\n"))
    put("voxetfile", "two_properties.vo", vo(props=(("density", "p@@"), ("velocity", "p@@"))))
    put("voxetfile", "rotated.vo", vo().replace("AXIS_U 10 0 0", "AXIS_U 7 7 0"))
    put("voxetfile", "missing_file.vo", vo(props=(("density", "gone@@"),)))
    put("voxetfile", "short_file.vo", vo(props=(("density", "short@@"),)))
    put("voxetfile", "counts_huge.vo", vo().replace("AXIS_N 3 3 3", "AXIS_N 2000000 2000000 2000000"))
    put("voxetfile", "counts_one.vo", vo().replace("AXIS_N 3 3 3", "AXIS_N 3 1 3"))
    put("voxetfile", "windows_path.vo", vo(props=(("density", "C:\\models\\p@@"),)))
# ------------------------------------------------------------ field formats
LAS2 = """~VERSION INFORMATION
 VERS.   2.0 : CWLS LOG ASCII STANDARD -VERSION 2.0
 WRAP.   NO  : ONE LINE PER DEPTH STEP
~WELL INFORMATION
 STRT.M  10.0 :
 STOP.M  11.0 :
 STEP.M   0.5 :
 NULL.  -999.25 :
 WELL.  W-1 : WELL
 X   .M  100.0 : X
 Y   .M  200.0 : Y
 EKB .M   30.0 : KB
~CURVE INFORMATION
 DEPT.M   : DEPTH
 GR  .API : GAMMA
 RHOB.G/C3 : DENSITY
~PARAMETER INFORMATION
 BHT .DEGC 35.5 : BOTTOM HOLE TEMPERATURE
~A
10.0  45.0  2.3
10.5 -999.25 2.4
11.0  60.0 -999.25
"""


def las_seeds():
    put("lasfile", "v2.las", LAS2)
    put("lasfile", "v2_wrapped.las", LAS2.replace("WRAP.   NO", "WRAP.   YES").replace(
        "10.0  45.0  2.3\n", "10.0\n45.0\n2.3\n").replace("10.5 -999.25 2.4\n", "10.5\n-999.25 2.4\n"))
    put("lasfile", "v3.las", LAS2.replace("VERS.   2.0", "VERS.   3.0").replace(
        "WRAP.   NO  : ONE LINE PER DEPTH STEP", "WRAP.   NO  : ONE LINE\n DLM .   COMMA : DELIMITER").replace(
        "~CURVE INFORMATION", "~Log_Definition").replace("~A\n", "~Log_Data | Log_Definition\n").replace(
        "10.0  45.0  2.3", "10.0, 45.0, 2.3").replace("10.5 -999.25 2.4", "10.5, -999.25, 2.4").replace(
        "11.0  60.0 -999.25", "11.0, 60.0, -999.25"))
    put("lasfile", "null_everywhere.las", LAS2.replace("45.0", "-999.25").replace("60.0", "-999.25"))
    put("lasfile", "count_mismatch.las", LAS2.replace("10.5 -999.25 2.4", "10.5 -999.25"))
    put("lasfile", "loc.las", LAS2.replace(" X   .M  100.0 : X\n Y   .M  200.0 : Y", " LOC .  100.0 200.0 : LOCATION"))
    put("lasfile", "gbk_name.las", LAS2.encode("utf-8").replace(b"W-1", gbk("井一")))
    for cut in (5, 60, 200, len(LAS2) // 2, len(LAS2) - 8):
        put("lasfile", "cut_at_%d.las" % cut, LAS2[:cut])


TSURF = """GOCAD TSurf 1
HEADER {
name:t
*solid*color:1 0 0 1
}
GOCAD_ORIGINAL_COORDINATE_SYSTEM
ZPOSITIVE Depth
END_ORIGINAL_COORDINATE_SYSTEM
PROPERTIES a
NO_DATA_VALUES -99999
TFACE
PVRTX 1 0 0 10 1
PVRTX 2 10 0 10 2
PVRTX 3 0 10 12 -99999
TRGL 1 2 3
TFACE
VRTX 4 10 10 14
ATOM 5 2
TRGL 5 4 3
END
GOCAD TSurf 1
HEADER {name:u}
TFACE
VRTX 1 0 0 0
VRTX 2 1 0 0
VRTX 3 0 1 0
TRGL 1 2 3
END
"""


def tsurf_seeds():
    put("tsurf", "two_objects.ts", TSURF)
    put("tsurf", "missing_vertex.ts", TSURF.replace("TRGL 1 2 3\nTFACE", "TRGL 1 2 9\nTFACE"))
    put("tsurf", "missing_atom.ts", TSURF.replace("ATOM 5 2", "ATOM 5 7"))
    put("tsurf", "huge_ids.ts", TSURF.replace("VRTX 4", "VRTX 99999999999999").replace("TRGL 5 4", "TRGL 5 99999999999999"))
    put("tsurf", "pline.ts", "GOCAD PLine 1\nVRTX 1 0 0 0\nEND\n")
    for cut in (12, 100, len(TSURF) // 2, len(TSURF) - 5):
        put("tsurf", "cut_at_%d.ts" % cut, TSURF[:cut])


WELL = """GOCAD Well 1
HEADER {
name:W-7
}
WREF 1000 2000 50
PATH 0 50 0 0
PATH 100 -50 0 0
PATH 200 -140 30 40
WELL_CURVE
PROPERTY GR
REC 10 55
REC 190 75
END_CURVE
END
"""


def wellpath_seeds():
    put("wellpath", "path.wl", WELL)
    put("wellpath", "vertices.wl", "GOCAD Well 1\nHEADER {name:v}\nZPOSITIVE Depth\nVRTX 0 0 0\nVRTX 0 0 100\nVRTX 30 40 200\nEND\n")
    put("wellpath", "depth_back.wl", WELL.replace("PATH 200", "PATH 50"))
    put("wellpath", "survey.dev", "pos,500,800,100\nMD INC AZI\n0 0 0\n100 10 45\n300 45 90\n500 90 90\n")
    put("wellpath", "survey_bad_inc.dev", "MD INC AZI\n0 0 0\n100 200 45\n")
    put("wellpath", "survey_back.dev", "MD,INC,AZI\n0,0,0\n100,10,45\n50,10,45\n")
    put("wellpath", "las_on_path.las", LAS2)
    for cut in (10, len(WELL) // 2):
        put("wellpath", "cut_at_%d.wl" % cut, WELL[:cut])


def raster_seeds():
    asc = "ncols 4\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 10\nNODATA_value -9999\n1 2 3 4\n5 -9999 7 8\n9 10 11 12\n"
    put("gdalraster", "grid.asc", asc)
    put("gdalraster", "huge.asc", asc.replace("ncols 4\nnrows 3", "ncols 1000000000\nnrows 1000000000"))
    put("gdalraster", "short.asc", asc[:-12])
    put("gdalraster", "grid_dsaa.grd", "DSAA\n4 3\n0 30\n0 20\n1 12\n1 2 3 4\n5 6 7 8\n9 10 11 12\n")
    put("gdalraster", "zmap.dat", "! zmap\n@grid, GRID, 4\n15, 1e30, , 7, 1\n3, 4, 0, 30, 0, 20\n0.0, 0.0, 0.0\n@\n"
        "1 2 3\n4 5 6\n7 8 9\n10 11 12\n")
    try:
        from osgeo import gdal
    except ImportError:
        return
    with tempfile.TemporaryDirectory() as tmp:
        for name, gt in (("north_up.tif", (0, 10, 0, 30, 0, -10)), ("rotated.tif", (0, 10, 1, 30, 1, -10))):
            path = os.path.join(tmp, name)
            ds = gdal.GetDriverByName("GTiff").Create(path, 4, 3, 2, gdal.GDT_Float32)
            ds.SetGeoTransform(gt)
            ds.GetRasterBand(1).SetNoDataValue(-1)
            ds.GetRasterBand(1).WriteRaster(0, 0, 4, 3, struct.pack("<12f", *range(-1, 11)))
            ds = None
            with open(path, "rb") as f:
                put("gdalraster", name, f.read())


if __name__ == "__main__":
    grid_seeds()
    point_seeds()
    post_seeds()
    color_seeds()
    bmp_seeds()
    picture_seeds()
    surfer_seeds()
    grid3d_seeds()
    well_seeds()
    scene_seeds()
    vti_seeds()
    segy_seeds()
    netcdf_seeds()
    voxet_seeds()
    las_seeds()
    tsurf_seeds()
    wellpath_seeds()
    raster_seeds()
    print("seeds written under", CORPUS)
