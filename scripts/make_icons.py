#!/usr/bin/env python3
"""Generates src/controls/kit/ToolIcons.cpp: the outline texts of the tool and side-panel icons.

Each icon is composed of simple filled figures in a 48 x 48 box (y down). Filled figures run
clockwise on screen and holes counter-clockwise, so the outlines fill correctly under the
non-zero rule. Output uses only absolute M, L, C and Z."""
import math, sys

K = 0.5523

def area(pts):
    return sum(pts[i][0]*pts[(i+1)%len(pts)][1]-pts[(i+1)%len(pts)][0]*pts[i][1] for i in range(len(pts)))/2

class Fig:
    """A closed figure: a start point and segments ('L', p) or ('C', c1, c2, p)."""
    def __init__(self, start, segs):
        self.start, self.segs = start, segs
    def pts(self):
        out = [self.start]
        for s in self.segs:
            out += list(s[1:])
        return out
    def reversed(self):
        nodes = [self.start] + [s[-1] for s in self.segs]
        segs = []
        for i in range(len(self.segs)-1, -1, -1):
            s = self.segs[i]
            if s[0] == 'L':
                segs.append(('L', nodes[i]))
            else:
                segs.append(('C', s[2], s[1], nodes[i]))
        return Fig(nodes[-1], segs)
    def oriented(self, hole=False):
        a = area(self.pts())
        if (a > 0) == hole:
            return self.reversed()
        return self

def f(v):
    s = ('%.2f' % v).rstrip('0').rstrip('.')
    return '0' if s in ('-0', '') else s

def text_of(figs):
    out = []
    for fg in figs:
        out.append('M%s,%s' % (f(fg.start[0]), f(fg.start[1])))
        for s in fg.segs:
            if s[0] == 'L':
                out.append('L%s,%s' % (f(s[1][0]), f(s[1][1])))
            else:
                out.append('C%s,%s %s,%s %s,%s' % (f(s[1][0]), f(s[1][1]), f(s[2][0]), f(s[2][1]), f(s[3][0]), f(s[3][1])))
        out.append('Z')
    return ' '.join(out)

# Primitives -------------------------------------------------------------------------------------
def poly(points, hole=False):
    return [Fig(points[0], [('L', p) for p in points[1:]]).oriented(hole)]

def rect(x, y, w, h, hole=False):
    return poly([(x, y), (x+w, y), (x+w, y+h), (x, y+h)], hole)

def rrect(x, y, w, h, r, hole=False):
    k = r*K
    segs = [('L', (x+w-r, y)), ('C', (x+w-r+k, y), (x+w, y+r-k), (x+w, y+r)),
            ('L', (x+w, y+h-r)), ('C', (x+w, y+h-r+k), (x+w-r+k, y+h), (x+w-r, y+h)),
            ('L', (x+r, y+h)), ('C', (x+r-k, y+h), (x, y+h-r+k), (x, y+h-r)),
            ('L', (x, y+r)), ('C', (x, y+r-k), (x+r-k, y), (x+r, y))]
    return [Fig((x+r, y), segs).oriented(hole)]

def frame(x, y, w, h, t):
    return rect(x, y, w, h) + rect(x+t, y+t, w-2*t, h-2*t, hole=True)

def rframe(x, y, w, h, r, t):
    return rrect(x, y, w, h, r) + rrect(x+t, y+t, w-2*t, h-2*t, max(r-t, 0.5), hole=True)

def ellipse(cx, cy, rx, ry, hole=False):
    kx, ky = rx*K, ry*K
    segs = [('C', (cx+kx, cy-ry), (cx+rx, cy-ky), (cx+rx, cy)),
            ('C', (cx+rx, cy+ky), (cx+kx, cy+ry), (cx, cy+ry)),
            ('C', (cx-kx, cy+ry), (cx-rx, cy+ky), (cx-rx, cy)),
            ('C', (cx-rx, cy-ky), (cx-kx, cy-ry), (cx, cy-ry))]
    return [Fig((cx, cy-ry), segs).oriented(hole)]

def circle(cx, cy, r, hole=False):
    return ellipse(cx, cy, r, r, hole)

def ring(cx, cy, r, t):
    return circle(cx, cy, r) + circle(cx, cy, r-t, hole=True)

def ering(cx, cy, rx, ry, t):
    return ellipse(cx, cy, rx, ry) + ellipse(cx, cy, rx-t, ry-t, hole=True)

def line(x1, y1, x2, y2, t):
    dx, dy = x2-x1, y2-y1
    n = math.hypot(dx, dy) or 1
    nx, ny = -dy/n*t/2, dx/n*t/2
    return poly([(x1+nx, y1+ny), (x2+nx, y2+ny), (x2-nx, y2-ny), (x1-nx, y1-ny)])

def polyline(points, t, joints=True):
    out = []
    for a, b in zip(points, points[1:]):
        out += line(a[0], a[1], b[0], b[1], t)
    if joints:
        for p in points[1:-1]:
            out += circle(p[0], p[1], t/2)
    return out

def arc_pts(cx, cy, r, a0, a1, n=12):
    return [(cx+r*math.cos(math.radians(a0+(a1-a0)*i/n)), cy+r*math.sin(math.radians(a0+(a1-a0)*i/n))) for i in range(n+1)]

def band(cx, cy, r, t, a0, a1, n=16):
    outer = arc_pts(cx, cy, r, a0, a1, n)
    inner = arc_pts(cx, cy, r-t, a1, a0, n)
    return poly(outer+inner)

def star_pts(cx, cy, R, r, n, rot=-90):
    pts = []
    for i in range(2*n):
        a = math.radians(rot + i*180/n)
        rr = R if i % 2 == 0 else r
        pts.append((cx+rr*math.cos(a), cy+rr*math.sin(a)))
    return pts

def star(cx, cy, R, r, n, hole=False):
    return poly(star_pts(cx, cy, R, r, n), hole)

def star_outline(cx, cy, R, r, n, t):
    return star(cx, cy, R, r, n) + star(cx, cy, R-t*1.9, r-t*0.9, n, hole=True)

def heart(cx, cy, s, hole=False):
    def P(x, y):
        return (cx+x*s, cy+y*s)
    segs = [('C', P(0, -1.05), P(-0.45, -1.35), P(-0.8, -1.05)),
            ('C', P(-1.2, -0.7), P(-1.05, -0.15), P(-0.7, 0.25)),
            ('L', P(0, 1.0)),
            ('L', P(0.7, 0.25)),
            ('C', P(1.05, -0.15), P(1.2, -0.7), P(0.8, -1.05)),
            ('C', P(0.45, -1.35), P(0, -1.05), P(0, -0.75))]
    return [Fig(P(0, -0.75), segs).oriented(hole)]

def arrow_head(x, y, dx, dy, size):
    n = math.hypot(dx, dy)
    ux, uy = dx/n, dy/n
    bx, by = x-ux*size, y-uy*size
    return poly([(x, y), (bx - uy*size*0.6, by + ux*size*0.6), (bx + uy*size*0.6, by - ux*size*0.6)])

def arrow(x1, y1, x2, y2, t=3, head=8):
    n = math.hypot(x2-x1, y2-y1)
    ux, uy = (x2-x1)/n, (y2-y1)/n
    return line(x1, y1, x2-ux*head*0.8, y2-uy*head*0.8, t) + arrow_head(x2, y2, x2-x1, y2-y1, head)

def cursor(x, y, s=1.0):
    pts = [(0, 0), (0, 26), (6.5, 20), (11, 30), (15, 28), (10.5, 18.5), (19, 18.5)]
    return poly([(x+px*s, y+py*s) for px, py in pts])

def letter_T(x, y, w, h, t):
    return rect(x, y, w, t) + rect(x+w/2-t/2, y+t, t, h-t)

def dashes_rect(x, y, w, h, t, d=5):
    out = []
    for (ax, ay, bx, by) in [(x, y, x+w, y), (x+w, y, x+w, y+h), (x+w, y+h, x, y+h), (x, y+h, x, y)]:
        n = math.hypot(bx-ax, by-ay)
        k = int(n // (2*d))
        for i in range(k+1):
            s0 = i*2*d/n
            s1 = min((i*2*d+d)/n, 1)
            if s0 >= 1:
                break
            px0, py0 = ax+(bx-ax)*s0, ay+(by-ay)*s0
            px1, py1 = ax+(bx-ax)*s1, ay+(by-ay)*s1
            out += line(px0, py0, px1, py1, t)
    return out

def corners(x, y, w, h, t, l):
    out = []
    for cx, cy, sx, sy in [(x, y, 1, 1), (x+w, y, -1, 1), (x+w, y+h, -1, -1), (x, y+h, 1, -1)]:
        out += rect(min(cx, cx+sx*l), min(cy, cy+sy*t), l, t)
        out += rect(min(cx, cx+sx*t), min(cy, cy+sy*l), t, l)
    return out

def node(x, y, s=5):
    return rect(x-s/2, y-s/2, s, s)

def wave(x0, x1, y, amp, t, n=24, periods=1.5):
    pts = [(x0+(x1-x0)*i/n, y+amp*math.sin(2*math.pi*periods*i/n)) for i in range(n+1)]
    return polyline(pts, t, joints=False)

def bite_square():
    pts = [(6, 16), (20, 16)] + arc_pts(32, 16, 12, 180, 90, 10)[1:] + [(32, 42), (6, 42)]
    return poly(pts)

# Icons -------------------------------------------------------------------------------------------
I = {}
I['alignbottom'] = rect(6, 40, 36, 3) + rect(12, 12, 9, 26) + rect(27, 22, 9, 16)
I['aligncentrehorizontal'] = rect(22.5, 4, 3, 40) + rect(9, 10, 30, 9) + rect(14, 29, 20, 9)
I['aligncentrevertical'] = rect(4, 22.5, 40, 3) + rect(10, 9, 9, 30) + rect(29, 14, 9, 20)
I['alignleft'] = rect(5, 6, 3, 36) + rect(10, 12, 27, 9) + rect(10, 27, 17, 9)
I['alignright'] = rect(40, 6, 3, 36) + rect(11, 12, 27, 9) + rect(21, 27, 17, 9)
I['aligntop'] = rect(6, 5, 36, 3) + rect(12, 10, 9, 26) + rect(27, 10, 9, 16)
I['contour'] = star(24, 25, 11, 5, 5) + star_outline(24, 25.5, 21, 11.5, 5, 2.2)
I['cutslice'] = poly([(6, 40), (30, 10), (36, 14), (14, 40)]) + line(31, 12, 42, 4, 5)
I['directselect'] = cursor(10, 6) + node(34, 36, 7)
I['divide'] = frame(6, 6, 24, 24, 2.5) + frame(18, 18, 24, 24, 2.5) + rect(20.5, 20.5, 7, 7)
I['eraser'] = poly([(8, 30), (26, 12), (40, 26), (22, 44)]) + poly([(12, 30), (22, 40), (18, 44), (8, 44)], hole=False) + rect(24, 42, 18, 2.5)
I['eyedropper'] = line(8, 40, 26, 22, 4) + poly([(24, 17), (31, 24), (28, 27), (21, 20)]) + circle(33, 15, 7)
I['freedraw'] = polyline([(6, 36), (12, 22), (18, 30), (24, 14), (30, 28), (36, 12), (42, 20)], 3.5)
I['intersect'] = ring(18, 24, 12, 2.5) + ring(30, 24, 12, 2.5) + [Fig((24, 14.2), [('C', (29.5, 18), (29.5, 30), (24, 33.8)), ('C', (18.5, 30), (18.5, 18), (24, 14.2))]).oriented()]
I['lasso'] = ering(26, 18, 16, 10, 3) + polyline([(14, 25), (12, 34), (18, 40)], 3)
I['magicselect'] = line(6, 42, 28, 20, 4.5) + star(34, 14, 10, 4, 5)
I['mirrorhorizontal'] = poly([(20, 10), (20, 38), (4, 38)]) + poly([(28, 10), (44, 38), (28, 38)]) + poly([(30.5, 19), (30.5, 35.5), (39.7, 35.5)], hole=True) + rect(22.8, 4, 2.4, 40)
I['mirrorvertical'] = poly([(10, 20), (38, 20), (38, 4)]) + poly([(10, 28), (38, 28), (38, 44)]) + poly([(19, 30.5), (35.5, 30.5), (35.5, 39.7)], hole=True) + rect(4, 22.8, 40, 2.4)
I['multiply'] = rect(6, 6, 24, 24) + frame(18, 18, 24, 24, 3)
I['paintbucket'] = poly([(8, 22), (24, 6), (40, 22), (24, 38)]) + poly([(13, 22), (24, 11), (35, 22)], hole=True) + ellipse(40, 36, 3.5, 5)
I['pen'] = poly([(24, 4), (36, 22), (30, 40), (18, 40), (12, 22)]) + circle(24, 24, 3.5, hole=True) + rect(23, 8, 2, 13, hole=True) + rect(16, 42, 16, 3)
I['photoeffects'] = frame(4, 8, 40, 32, 3) + poly([(8, 36), (19, 20), (27, 30), (32, 25), (40, 36)]) + circle(33, 16, 4)
I['rastereffectsfx'] = frame(4, 6, 40, 36, 3) + rect(12, 14, 3, 20) + rect(12, 14, 9, 3) + rect(12, 22, 7, 3) + line(24, 22, 36, 34, 3) + line(36, 22, 24, 34, 3)
I['rastereffects'] = frame(4, 4, 40, 40, 3) + [fg for i in range(4) for j in range(4) if (i+j) % 2 == 0 for fg in rect(8+i*8, 8+j*8, 8, 8)]
I['rhinestone'] = [fg for k in range(8) for fg in circle(24+14*math.cos(k*math.pi/4), 24+14*math.sin(k*math.pi/4), 4)] + circle(24, 24, 5)
I['rostervariabledata'] = [fg for j in range(3) for fg in rect(6, 8+j*12, 7, 7) + rect(17, 9.5+j*12, 25, 4)]
I['rotate'] = band(24, 25, 16, 4, -60, 230) + arrow_head(34, 12, 6, 8, 8)
I['scale'] = rect(6, 28, 14, 14) + frame(6, 6, 36, 36, 2.5) + arrow(18, 30, 36, 12, 3, 8)
I['select'] = cursor(14, 6, 1.2)
I['separatebackground'] = frame(4, 6, 40, 36, 2.5) + circle(24, 18, 6) + poly([(12, 42), (15, 30), (24, 27), (33, 30), (36, 42)])
I['spaceobjects'] = rect(7, 10, 7, 28) + rect(20.5, 10, 7, 28) + rect(34, 10, 7, 28) + rect(4, 41, 40, 2.5)
I['subtract'] = bite_square() + ring(32, 16, 12, 2.5)
I['textdistort'] = letter_T(10, 6, 28, 26, 6) + wave(6, 42, 39, 3, 3)
I['textonapath'] = letter_T(14, 4, 20, 20, 5) + wave(4, 44, 34, 6, 3, periods=1)
I['text'] = letter_T(9, 7, 30, 34, 7)
I['trim'] = circle(19, 28, 13) + frame(22, 6, 20, 20, 2.5)
I['vectorise'] = polyline(arc_pts(24, 40, 18, 200, 340, 12), 3, joints=True) + node(7, 34, 6) + node(41, 34, 6) + line(7, 34, 14, 14, 2) + node(14, 14, 5)
I['verticaltext'] = letter_T(14, 4, 14, 12, 3.5) + letter_T(14, 18, 14, 12, 3.5) + arrow(36, 6, 36, 42, 3, 8)
I['weld'] = circle(18, 24, 12) + circle(30, 24, 12)
I['make_compound'] = frame(6, 6, 36, 36, 3) + circle(24, 24, 8)
I['releaseCompound'] = dashes_rect(6, 6, 22, 22, 2.5) + ring(33, 33, 10, 2.5)
I['touchSelect'] = cursor(16, 12) + ring(16, 12, 9, 2.5)
I['bringToFront'] = frame(6, 16, 22, 22, 2.5) + rect(16, 6, 22, 22) + arrow(42, 44, 42, 24, 3, 7)
I['SendToBack'] = rect(6, 16, 22, 22) + frame(16, 6, 22, 22, 2.5) + arrow(42, 24, 42, 44, 3, 7)
I['group'] = corners(4, 4, 40, 40, 3, 9) + rect(11, 11, 13, 13) + circle(30, 30, 7)
I['ungroup'] = rect(5, 5, 15, 15) + circle(34, 34, 9) + line(20, 28, 28, 20, 2.5)
I['ungroup_all'] = rect(5, 5, 13, 13) + circle(36, 12, 7) + star(13, 36, 9, 4, 5) + rect(29, 29, 13, 13)
I['vertspacing'] = rect(10, 7, 28, 7) + rect(10, 20.5, 28, 7) + rect(10, 34, 28, 7) + rect(42, 4, 2.5, 40)
I['nodeedit'] = polyline(arc_pts(24, 44, 20, 210, 330, 12), 3, joints=True) + node(6.7, 34, 7) + node(41.3, 34, 7) + node(24, 24, 7)
I['square'] = frame(8, 8, 32, 32, 3.5)
I['n2_square'] = I['square']
I['circle'] = ring(24, 24, 17, 3.5)
I['n2_circ'] = I['circle']
I['eart'] = heart(24, 25, 17) + heart(24, 25.5, 11.5, hole=True)
I['n2_heart'] = I['eart']
I['star'] = star_outline(24, 25, 20, 8.5, 5, 3)
I['n2_star'] = star(24, 25, 20, 8.5, 5)
I['select_bounds'] = dashes_rect(5, 5, 30, 30, 2.5) + cursor(24, 18, 0.95)
I['unknown'] = poly([(6, 12), (16, 8), (26, 14), (36, 10), (42, 12), (42, 36), (32, 40), (22, 34), (12, 38), (6, 36)]) + poly([(10, 16), (16, 13), (26, 19), (38, 15), (38, 33), (32, 35), (22, 29), (12, 33), (10, 32)], hole=True)
I['wmesh'] = frame(5, 5, 38, 38, 2.5) + rect(16.5, 5, 2.5, 38) + rect(29, 5, 2.5, 38) + rect(5, 16.5, 38, 2.5) + rect(5, 29, 38, 2.5)
I['wflag'] = [Fig((8, 12), [('C', (18, 4), (28, 18), (40, 10)), ('L', (40, 32)), ('C', (28, 40), (18, 26), (8, 34))]).oriented()] + rect(5, 8, 3, 36)
I['wglobe'] = ring(24, 24, 19, 2.5) + ering(24, 24, 9, 19, 2.5) + rect(5, 22.75, 38, 2.5)
I['wtube'] = ering(24, 11, 14, 6, 2.5) + rect(10, 11, 2.5, 25) + rect(35.5, 11, 2.5, 25) + poly([(24 + 14*math.cos(math.radians(a)), 36 + 6*math.sin(math.radians(a))) for a in range(0, 181, 15)] + [(24 + 11.5*math.cos(math.radians(a)), 36 + 3.5*math.sin(math.radians(a))) for a in range(180, -1, -15)])
I['warc'] = band(24, 40, 22, 12, 200, 340)
I['w3d'] = poly([(14, 8), (34, 8), (44, 40), (4, 40)]) + poly([(16.5, 11), (31.5, 11), (39.8, 37), (8.2, 37)], hole=True) + rect(22.8, 11, 2.4, 26)
I['wcone'] = poly([(18, 8), (30, 8), (42, 38), (6, 38)]) + poly([(20, 11), (28, 11), (37.5, 35.5), (10.5, 35.5)], hole=True) + ering(24, 38, 18, 5, 2.5)
I['sbrush'] = ring(18, 30, 12, 3) + line(18, 30, 44, 4, 3.5)
I['hbrush'] = ring(24, 24, 18, 3) + circle(24, 24, 7)
I['vbrush'] = line(30, 18, 44, 4, 5) + poly([(22, 20), (28, 26), (18, 42), (6, 42), (8, 32)])
I['tarray'] = rect(6, 6, 15, 15) + rect(27, 6, 15, 15) + rect(6, 27, 15, 15) + rect(27, 27, 15, 15)
I['rarray'] = [fg for k in range(6) for fg in rect(24+15*math.cos(k*math.pi/3)-4, 24+15*math.sin(k*math.pi/3)-4, 8, 8)] + ring(24, 24, 5, 2)
I['baseweld'] = rect(4, 26, 40, 16) + ring(24, 18, 12, 3)
I['colorweld'] = ring(17, 18, 11, 2.5) + ring(31, 18, 11, 2.5) + circle(24, 31, 11)
I['textarc'] = band(24, 44, 22, 3, 200, 340) + letter_T(15, 16, 18, 18, 4.5)
I['textpath'] = wave(4, 44, 38, 5, 3, periods=1) + letter_T(13, 6, 22, 22, 5)
I['custompoly'] = poly([(24 + 19*math.cos(math.radians(60*k-90)), 24 + 19*math.sin(math.radians(60*k-90))) for k in range(6)]) + poly([(24 + 15*math.cos(math.radians(60*k-90)), 24 + 15*math.sin(math.radians(60*k-90))) for k in range(6)], hole=True)
I['customrect'] = rframe(5, 9, 38, 30, 9, 3.5)
I['customstar'] = star_outline(24, 24, 20, 11, 6, 3) + node(24, 4, 6)

SIDE = {}
SIDE['SIDE_HOMEPAGE'] = poly([(24, 6), (44, 24), (39, 24), (39, 42), (28, 42), (28, 30), (20, 30), (20, 42), (9, 42), (9, 24), (4, 24)])
SIDE['SIDE_TUTORIALS'] = rframe(4, 8, 40, 32, 6, 3) + poly([(19, 16), (32, 24), (19, 32)])
SIDE['SIDE_INSPIRATION'] = [Fig((24, 4), [('C', (33, 4), (38, 11), (38, 18)), ('C', (38, 25), (31, 28), (30, 34)), ('L', (18, 34)), ('C', (17, 28), (10, 25), (10, 18)), ('C', (10, 11), (15, 4), (24, 4))]).oriented()] + rect(18, 36, 12, 3) + rect(20, 41, 8, 3)
SIDE['SIDE_DESIGNLIB'] = rect(6, 6, 16, 16) + circle(33, 14, 8) + star(14, 34, 9, 4, 5) + heart(33, 35, 9)
SIDE['SIDE_MATERIALLIB'] = ering(14, 24, 8, 18, 3) + rect(14, 6, 26, 3) + rect(14, 39, 26, 3) + poly([(40, 6), (44, 6), (44, 42), (40, 42)]) + ellipse(14, 24, 2.5, 5)
SIDE['SIDE_KESTOCUTTER'] = rframe(3, 14, 42, 18, 4, 3) + rect(8, 30, 32, 3) + rect(3, 35, 42, 4) + rect(30, 19, 8, 4)
SIDE['SIDE_MYPAGE'] = circle(24, 15, 9) + [Fig((6, 44), [('C', (6, 32), (14, 26), (24, 26)), ('C', (34, 26), (42, 32), (42, 44))]).oriented()]

TOOL_NAMES = ['alignbottom', 'aligncentrehorizontal', 'aligncentrevertical', 'alignleft', 'alignright', 'aligntop', 'contour', 'cutslice', 'directselect', 'divide', 'eraser', 'eyedropper', 'freedraw', 'intersect', 'lasso', 'magicselect', 'mirrorhorizontal', 'mirrorvertical', 'multiply', 'paintbucket', 'pen', 'photoeffects', 'rastereffectsfx', 'rastereffects', 'rhinestone', 'rostervariabledata', 'rotate', 'scale', 'select', 'separatebackground', 'spaceobjects', 'subtract', 'textdistort', 'textonapath', 'text', 'trim', 'vectorise', 'verticaltext', 'weld', 'make_compound', 'releaseCompound', 'touchSelect', 'bringToFront', 'SendToBack', 'group', 'ungroup', 'ungroup_all', 'vertspacing', 'nodeedit', 'n2_circ', 'n2_heart', 'n2_square', 'n2_star', 'circle', 'eart', 'square', 'star', 'select_bounds', 'unknown', 'wmesh', 'wflag', 'wglobe', 'wtube', 'warc', 'w3d', 'wcone', 'sbrush', 'hbrush', 'vbrush', 'tarray', 'rarray', 'baseweld', 'colorweld', 'textarc', 'textpath', 'custompoly', 'customrect', 'customstar']
assert len(TOOL_NAMES) == 78 and set(TOOL_NAMES) == set(I), set(TOOL_NAMES) ^ set(I)

def emit(out):
    w = out.write
    w('// Generated by scripts/make_icons.py: edit the script, not this file.\n')
    w('// Outline texts of the tool and side-panel icons (M, L, C, Z; absolute; 48 x 48 box, y down).\n')
    w('#include "controls/kit/ToolIcons.h"\n#include <QHash>\n\nnamespace {\n')
    shared = {'n2_circ': 'circle', 'n2_heart': 'eart', 'n2_square': 'square'}
    w('const QHash<QString, QString>& ToolTable()\n{\n    static const QHash<QString, QString> table = [] {\n        QHash<QString, QString> t;\n')
    for n in TOOL_NAMES:
        if n in shared:
            continue
        w('        t.insert(QStringLiteral("%s"),\n                 QStringLiteral("%s"));\n' % (n, text_of(I[n])))
    for a, b in shared.items():
        w('        t.insert(QStringLiteral("%s"), t.value(QStringLiteral("%s")));\n' % (a, b))
    w('        return t;\n    }();\n    return table;\n}\n\n')
    w('const QHash<QString, QString>& SideTable()\n{\n    static const QHash<QString, QString> table = [] {\n        QHash<QString, QString> t;\n')
    for n, figs in SIDE.items():
        w('        t.insert(QStringLiteral("%s"),\n                 QStringLiteral("%s"));\n' % (n, text_of(figs)))
    w('        return t;\n    }();\n    return table;\n}\n} // namespace\n\n')
    w('QString GetToolIconPathString(const QString& sIconName)\n{\n    return ToolTable().value(sIconName);\n}\n\n')
    w('QString GetSideIconPathString(const QString& sIconName)\n{\n    return SideTable().value(sIconName);\n}\n\n')
    w('QStringList ToolIconNames()\n{\n    return {%s};\n}\n\n' % ', '.join('QStringLiteral("%s")' % n for n in TOOL_NAMES))
    w('QStringList SideIconNames()\n{\n    return {%s};\n}\n' % ', '.join('QStringLiteral("%s")' % n for n in SIDE))


for name, figs in list(I.items()) + list(SIDE.items()):
    for fg in figs:
        for x, y in fg.pts():
            if not (0 <= x <= 48 and 0 <= y <= 48):
                raise SystemExit('%s outside the box: %.2f,%.2f' % (name, x, y))

emit(open(sys.argv[1], 'w') if len(sys.argv) > 1 else sys.stdout)
