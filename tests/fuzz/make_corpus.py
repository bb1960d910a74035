#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora into tests/fuzz/corpus/<name>/.

Real Ogg pages come from a short tone made with sox and oggenc; the rest are
variants of them and small hand-written texts. Every seed stays under 8 KiB.
Run again after changing it; the files it writes are kept in the tree."""
import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
LARGEST_SEED = 8 * 1024


def crc(data):
    table = []
    for i in range(256):
        r = i << 24
        for _ in range(8):
            r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else r << 1
        table.append(r & 0xFFFFFFFF)
    value = 0
    for byte in data:
        value = ((value << 8) & 0xFFFFFFFF) ^ table[((value >> 24) ^ byte) & 0xFF]
    return value


def page(flags, granule, serial, sequence, packets):
    """One Ogg page holding whole packets."""
    lacing = b""
    for packet in packets:
        lacing += b"\xff" * (len(packet) // 255) + bytes([len(packet) % 255])
    header = b"OggS\0" + struct.pack("<BqIIIB", flags, granule, serial, sequence, 0, len(lacing))
    body = header + lacing + b"".join(packets)
    return body[:22] + struct.pack("<I", crc(body)) + body[26:]


def pages(data):
    out, at = [], 0
    while at < len(data):
        segments = data[at + 26]
        length = 27 + segments + sum(data[at + 27:at + 27 + segments])
        out.append(data[at:at + length])
        at += length
    return out


def tone(seconds, quality, serial, folder):
    wav = os.path.join(folder, "tone.wav")
    ogg = os.path.join(folder, "tone.ogg")
    subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", "-b", "16", wav, "synth", str(seconds), "sine", "440"],
                   check=True)
    subprocess.run(["oggenc", "-Q", "-q", str(quality), "--serial", str(serial), "-o", ogg, wav], check=True)
    with open(ogg, "rb") as f:
        return f.read()


def write(name, seed, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    assert len(data) < LARGEST_SEED, (name, seed, len(data))
    folder = os.path.join(CORPUS, name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, seed), "wb") as f:
        f.write(data)


def main():
    with tempfile.TemporaryDirectory() as folder:
        vorbis = tone(0.5, -1, 7, folder)
        other = tone(0.2, 4, 9, folder)
    vorbis_pages = pages(vorbis)
    opus = (page(2, 0, 11, 0, [b"OpusHead\x01\x01\x38\x01\x80\xbb\0\0\0\0\0"])
            + page(0, 0, 11, 1, [b"OpusTags\x05\0\0\0seeds\0\0\0\0"])
            + page(4, 960, 11, 2, [b"\xfc" + b"\0" * 40]))

    write("ogg_page_splitter", "vorbis.ogg", vorbis)
    write("ogg_page_splitter", "cut_off_start.ogg", vorbis[13:])
    write("ogg_page_splitter", "damaged_between_pages.ogg", vorbis_pages[0] + b"OggS\0damage" + vorbis_pages[1])
    write("ogg_page_splitter", "opus.ogg", opus)

    write("ogg_header_packets", "vorbis.ogg", vorbis)
    write("ogg_header_packets", "opus.ogg", opus)
    write("ogg_header_packets", "identification_only.ogg", vorbis_pages[0])

    write("ogg_stream_splicer", "same_headers_again.ogg", vorbis + vorbis)
    write("ogg_stream_splicer", "other_headers.ogg", vorbis + other)
    write("ogg_stream_splicer", "jump_inside_stream.ogg", vorbis + b"gap" + vorbis_pages[-1])
    write("ogg_stream_splicer", "opus_then_vorbis.ogg", opus + vorbis)

    write("segment_reader", "playable.ogg", vorbis)
    write("segment_reader", "headers_only.ogg", b"".join(vorbis_pages[:2]))
    write("segment_reader", "cut_short.ogg", vorbis[:-40])
    write("segment_reader", "two_chains.ogg", vorbis + other)

    write("stream_address", "credentials.txt", "http://listener:p%40ss%3Aw%C3%B6rd@Stream.Example:8000/ch1.ogg")
    write("stream_address", "ipv6.txt", "https://user@[::1]/live?x=1#top")
    write("stream_address", "bad_escapes.txt", "http://%zz%4:%@host:99999/")
    write("stream_address", "utf16_password.bin", "päss wörd€:@/%41\U0001d11e".encode("utf-16-le") + b"\x00\xd8")

    write("ini_text", "settings.ini",
          "[General]\nLogin=listener\nChannel=3\nZapisz=true\n\n[Window]\nLeft=10\nTop=-4\n")
    write("ini_text", "quoted_and_escaped.ini",
          "[Player]\nTitle=\"  spaced, \\\"quoted\\\" \" ; comment\nPath=C:\\\\Music\\x41\\101\n"
          "Sound%20Value=33\n%U00E9t%C3%A9=\\t\n")
    write("ini_text", "typed_and_lists.ini",
          "[%General]\nGeometry=@ByteArray(\\x1\\xd9)\nRect=@Rect(0 0 10 10)\nList=a, b, \"c\"\nAt=@@home\n"
          "[a\\b]\nc\\d=1\n")


if __name__ == "__main__":
    main()
