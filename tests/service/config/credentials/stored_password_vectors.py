#!/usr/bin/python3
"""Enciphers passwords the way the CRM's clients store them, independently of the service:
RIPEMD-256 written out here in Python, Blowfish from pycryptodome.
Usage: stored_password_vectors.py KEY HEXPLAIN...   prints one stored text per line."""
import struct
import sys

from Cryptodome.Cipher import Blowfish


def _rol(x, n):
    x &= 0xFFFFFFFF
    return ((x << n) | (x >> (32 - n))) & 0xFFFFFFFF


_R = [list(range(16)),
      [7, 4, 13, 1, 10, 6, 15, 3, 12, 0, 9, 5, 2, 14, 11, 8],
      [3, 10, 14, 4, 9, 15, 8, 1, 2, 7, 0, 6, 13, 11, 5, 12],
      [1, 9, 11, 10, 0, 8, 12, 4, 13, 3, 7, 15, 14, 5, 6, 2]]
_RP = [[5, 14, 7, 0, 9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12],
       [6, 11, 3, 7, 0, 13, 5, 10, 14, 15, 8, 12, 4, 9, 1, 2],
       [15, 5, 1, 3, 7, 14, 6, 9, 11, 8, 12, 2, 10, 0, 4, 13],
       [8, 6, 4, 1, 3, 11, 15, 0, 5, 12, 2, 13, 9, 7, 10, 14]]
_S = [[11, 14, 15, 12, 5, 8, 7, 9, 11, 13, 14, 15, 6, 7, 9, 8],
      [7, 6, 8, 13, 11, 9, 7, 15, 7, 12, 15, 9, 11, 7, 13, 12],
      [11, 13, 6, 7, 14, 9, 13, 15, 14, 8, 13, 6, 5, 12, 7, 5],
      [11, 12, 14, 15, 14, 15, 9, 8, 9, 14, 5, 6, 8, 6, 5, 12]]
_SP = [[8, 9, 9, 11, 13, 15, 15, 5, 7, 7, 8, 11, 14, 14, 12, 6],
       [9, 13, 15, 7, 12, 8, 9, 11, 7, 7, 12, 7, 6, 15, 13, 11],
       [9, 7, 15, 11, 8, 6, 6, 14, 12, 13, 5, 14, 13, 13, 7, 5],
       [15, 5, 8, 11, 14, 14, 6, 14, 6, 9, 12, 9, 12, 5, 15, 8]]
_F = [lambda x, y, z: x ^ y ^ z,
      lambda x, y, z: (x & y) | (~x & z),
      lambda x, y, z: (x | ~y) ^ z,
      lambda x, y, z: (x & z) | (y & ~z)]
_K = [0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC]
_KP = [0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000]


def ripemd256(data):
    h = [0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
         0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567]
    msg = data + b"\x80" + b"\x00" * ((55 - len(data)) % 64) + struct.pack("<Q", len(data) * 8)
    for off in range(0, len(msg), 64):
        x = struct.unpack("<16I", msg[off:off + 64])
        a, b, c, d = h[0:4]
        ap, bp, cp, dp = h[4:8]
        for rnd in range(4):
            for j in range(16):
                t = _rol(a + _F[rnd](b, c, d) + x[_R[rnd][j]] + _K[rnd], _S[rnd][j])
                a, b, c, d = d, t, b, c
                t = _rol(ap + _F[3 - rnd](bp, cp, dp) + x[_RP[rnd][j]] + _KP[rnd], _SP[rnd][j])
                ap, bp, cp, dp = dp, t, bp, cp
            if rnd == 0:
                a, ap = ap, a
            elif rnd == 1:
                b, bp = bp, b
            elif rnd == 2:
                c, cp = cp, c
            else:
                d, dp = dp, d
        for i, v in enumerate((a, b, c, d, ap, bp, cp, dp)):
            h[i] = (h[i] + v) & 0xFFFFFFFF
    return struct.pack("<8I", *h)


def encipher(key_text, plain):
    bf = Blowfish.new(ripemd256(key_text), Blowfish.MODE_ECB)
    feedback = bf.encrypt(b"\xff" * 8)
    out = bytearray()
    whole = len(plain) - len(plain) % 8
    for at in range(0, whole, 8):
        c = bf.encrypt(bytes(p ^ f for p, f in zip(plain[at:at + 8], feedback)))
        out += c
        feedback = bytes(f ^ x for f, x in zip(feedback, c))
    if whole < len(plain):
        pad = bf.encrypt(feedback)
        out += bytes(p ^ k for p, k in zip(plain[whole:], pad))
    return out.hex().upper()


if __name__ == "__main__":
    # Published RIPEMD-256 values guard the hand-written digest.
    assert ripemd256(b"").hex() == "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"
    assert ripemd256(b"abc").hex() == "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"
    key = sys.argv[1].encode("latin-1")
    for hex_plain in sys.argv[2:]:
        print(encipher(key, bytes.fromhex(hex_plain)))
