#!/usr/bin/env python3
"""Prints the 256 entries of the gamma encoding table, one per line, computed exactly.

t[i] = round-half-even(255 * f(i / 255)) with f(x) = 4.5 x below 0.018 and
1.099 x^0.45 - 0.099 from there on. The linear segment is done in rational arithmetic
(its two ties, 4.5 and 13.5, must go to the even neighbour); the power segment in
60-digit decimal arithmetic, far more than the distance of any entry from a tie needs.
"""
from decimal import Decimal, ROUND_HALF_EVEN, localcontext
from fractions import Fraction


def entry(i):
    x = Fraction(i, 255)
    if x < Fraction(18, 1000):
        return round(255 * Fraction(9, 2) * x)  # Fraction rounds half to even
    with localcontext() as ctx:
        ctx.prec = 60
        f = Decimal("1.099") * (Decimal(i) / Decimal(255)) ** Decimal("0.45") - Decimal("0.099")
        return int((Decimal(255) * f).quantize(Decimal(1), rounding=ROUND_HALF_EVEN))


if __name__ == "__main__":
    for i in range(256):
        print(entry(i))
