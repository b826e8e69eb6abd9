#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets that are too large, or too
regular, to keep as files: inputs at and just past each size limit of the
parsers. Usage: make_seeds.py OUTDIR (writes OUTDIR/<target>/<name>)."""
import os
import struct
import sys

SEEDS = {}


def seed(target):
    def register(fn):
        SEEDS.setdefault(target, []).append(fn)
        return fn
    return register

HERE = os.path.dirname(os.path.abspath(__file__))


def corpus(target):
    d = os.path.join(HERE, 'corpus', target)
    if not os.path.isdir(d):
        return []
    return [(n, open(os.path.join(d, n), 'rb').read()) for n in sorted(os.listdir(d))]


def u16(v):
    return struct.pack('<H', v & 0xFFFF)


def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


# ---- BER, for SNMP messages -------------------------------------------------

def ber_len(n):
    if n < 0x80:
        return bytes([n])
    b = n.to_bytes((n.bit_length() + 7) // 8, 'big')
    return bytes([0x80 | len(b)]) + b


def tlv(tag, content):
    return bytes([tag]) + ber_len(len(content)) + content


def ber_int(v):
    n = max(1, (v.bit_length() + 8) // 8)
    return tlv(0x02, v.to_bytes(n, 'big', signed=True))


def ber_oid(ids):
    out = bytes([ids[0] * 40 + ids[1]])
    for x in ids[2:]:
        chunk = [x & 0x7F]
        x >>= 7
        while x:
            chunk.append(0x80 | (x & 0x7F))
            x >>= 7
        out += bytes(reversed(chunk))
    return tlv(0x06, out)


def snmp_message(bindings, pdu=0xA2, community=b'public', version=0, request=1, status=0, index=0):
    vbs = b''.join(tlv(0x30, ber_oid(name) + value) for name, value in bindings)
    body = ber_int(request) + ber_int(status) + ber_int(index) + tlv(0x30, vbs)
    return tlv(0x30, ber_int(version) + tlv(0x04, community) + tlv(pdu, body))


SYSDESCR = [1, 3, 6, 1, 2, 1, 1, 1, 0]


def octets(n, fill=b'a'):
    return tlv(0x04, (fill * n)[:n])


@seed('snmp_codec')
def snmp_codec_limits():
    # OCTET STRINGs at and past the decoder's value area (4,094 octets with
    # their length word), datagrams at and past 4,096 octets, 64-octet values
    # (the standard value area), communities of 32 and 33 octets, names of 30
    # and 31 sub-identifiers, 32 and 33 bindings.
    for n in (63, 64, 65, 4091, 4092, 4093, 4094, 4095, 4096):
        yield 'octets_%d.ber' % n, snmp_message([(SYSDESCR, octets(n))])
    base = len(snmp_message([(SYSDESCR, octets(0))]))
    for total in (4095, 4096, 4097):
        n = total - base - 2
        m = snmp_message([(SYSDESCR, octets(n))])
        while len(m) < total:
            n += 1
            m = snmp_message([(SYSDESCR, octets(n))])
        yield 'datagram_%d.ber' % total, m
    for n in (32, 33):
        yield 'community_%d.ber' % n, snmp_message([(SYSDESCR, ber_int(1))], community=b'c' * n)
    for n in (30, 31):
        yield 'subids_%d.ber' % n, snmp_message([([1, 3] + [6] * (n - 2), ber_int(5))])
    for n in (32, 33):
        yield 'bindings_%d.ber' % n, snmp_message([([1, 3, 6, 1, 2, 1, 1, k, 0], ber_int(k)) for k in range(n)])
    yield 'oid_value_31.ber', snmp_message([(SYSDESCR, ber_oid([1, 3] + [4] * 29))])
    yield 'long_length.ber', b'\x30\x84\x00\x00\x10\x00' + snmp_message([(SYSDESCR, octets(10))])[2:]


@seed('ini_file')
def ini_file_limits():
    # The conversions run below 4,096 bytes; lines, keys and values long.
    line = b'Key%04d=' 
    for total in (511, 512, 4095, 4096, 4097, 16384):
        text = b'[Section]\r\n'
        k = 0
        while len(text) < total:
            text += line % k + b'v' * 40 + b'\r\n'
            k += 1
        yield 'lines_%d.ini' % total, text[:total]
    yield 'long_value.ini', b'[S]\r\nKey=' + b'x' * 20000
    yield 'long_section.ini', b'[' + b's' * 5000 + b']\r\nk=v\r\n'
    yield 'utf16_4096.ini', b'\xff\xfe' + ('[S]\r\n' + 'k=' + '\u00e9' * 2040).encode('utf-16-le')


@seed('devmode')
def devmode_limits():
    # The driver DEVMODE is 3,328 bytes; a public DEVMODE 220; sizes around
    # both and applications' DEVMODEs naming more than they hand over.
    for name, data in corpus('devmode'):
        if name == 'random_valid.bin':
            for n in (219, 220, 221, 3327, 3328, 3329, 8192):
                yield 'valid_%d.bin' % n, (data * 3)[:n]
            big = bytearray(data)
            big[68:70] = u16(0xFFFF)   # dmSize
            big[70:72] = u16(0xFFFF)   # dmDriverExtra
            yield 'declared_max.bin', bytes(big)


@seed('escapes')
def escapes_limits():
    # Each escape with an input of exactly the size it takes, one byte less
    # and one more (sizes up to 18,004 bytes).
    sizes = [(8, 1996), (11, 18004), (2, 510), (17, 520), (21, 520), (31, 520), (36, 560), (59, 520)]
    for sel, n in sizes:
        for m in (n - 1, n, n + 1):
            head = bytes([0x00, sel, 0x01]) + u16(m)
            yield 'code%02d_in%d' % (sel, m), head + bytes((i * 7) & 0xFF for i in range(m))
    for sel, n in ((0, 9801), (1, 28332), (62, 3328)):
        for m in (n - 1, n, n + 1):
            yield 'code%02d_out%d' % (sel, m), bytes([0x01, sel, 0x02]) + u16(m)


@seed('pagelist')
def pagelist_limits():
    # Bytes map to "0123456789,-/C" by value mod 14: ',' is 10, '-' 11, '/' 12.
    def text(s):
        return bytes('0123456789,-/C'.index(c) for c in s)
    for n in (29, 30, 31):
        yield 'slot_%d' % n, text(','.join(str(i) for i in range(1, n + 1)))
    for n in (8, 9):
        yield 'slots_%d' % n, text('/'.join('1,2,3' for _ in range(n)))
    yield 'pages_9999', text('9999,10000,32767,32768,65536')
    yield 'range_long', text('1-9999')
    yield 'text_158', text(','.join(str(1000 + i) for i in range(32)))[:158]
    yield 'text_4096', text(('1-3,' * 1100))[:4096]


@seed('raster_codec')
def raster_codec_limits():
    # The widest row (97 x 13 + 255 bytes) and 48 and 49 rows.
    for rows in (48, 49):
        data = bytes([96, 0x80, 255])
        for r in range(rows):
            data += bytes([1]) + bytes((r * 31 + k) & 0xFF for k in range(1516))
        yield 'wide_rows_%d' % rows, data
    yield 'runs_1516', bytes([96, 0x80, 255]) + bytes([2, 0xAA, 199]) * 400


@seed('spoolrec')
def spoolrec_limits():
    # Records of the largest payload a record may carry (32,764 bytes) and
    # one more, and the stamp parameters at 152 and 153 bytes.
    for name, data in corpus('spoolrec'):
        if name == 'normal.bin':
            for n in (32763, 32764, 32765):
                rec = bytes([5, 4]) + u16(n) + bytes(i & 0xFF for i in range(n))
                frame = u16(min(len(rec), 0xFFFF)) + rec
                yield 'data_%d.bin' % n, data[:1] + frame + data[1:]
            for n in (152, 153):
                rec = bytes([19, 4]) + u16(n) + bytes(n)
                yield 'stampparams_%d.bin' % n, data + u16(len(rec)) + rec
            yield 'frame_65535.bin', data[:1] + u16(0xFFFF) + bytes([5, 4]) + u16(0xFFFB) + bytes(0xFFFB)


@seed('settingfile')
def settingfile_limits():
    for name, data in corpus('settingfile'):
        if name.endswith('.qsf'):
            for total in (4096, 4097, 65536):
                body = data[1:]
                text = data[:1] + (body * (total // max(1, len(body)) + 1))[:total - 1]
                yield 'repeated_%d.qsf' % total, text
            yield 'long_line.qsf', data + b'Name=' + b'n' * 5000 + b'\r\n'
    # Registry road: the longest value (255 bytes) into each list value.
    for t in range(15):
        for n in (254, 255):
            yield 'value%02d_%d.bin' % (t, n), bytes([1, t, 1, n]) + bytes(0x41 + (i % 26) for i in range(n))


@seed('ttfont')
def ttfont_limits():
    for name, data in corpus('ttfont'):
        for n in (512, 1024, len(data) - 1):
            if n < len(data):
                yield 'cut_%d_%s' % (n, name), data[:n]
        yield 'padded_%s' % name, data + bytes(65536 - len(data))


@seed('gdi_dib')
def gdi_dib_limits():
    # 64 x 64 and 65 x 65 bitmaps (pattern brushes up to 64).
    for w in (64, 65):
        for bits in (1, 8, 24, 32):
            stride = ((w * bits + 31) // 32) * 4
            colors = 1 << bits if bits <= 8 else 0
            header = struct.pack('<IiiHHIIiiII', 40, w, w, 1, bits, 0, stride * w, 0, 0, colors, 0)
            yield 'dib_%d_%dbpp' % (w, bits), bytes([64, 64]) + header + bytes(4 * colors) + bytes(
                (i * 13) & 0xFF for i in range(stride * w))


@seed('gdi_resources')
def gdi_resources_limits():
    for name, data in corpus('gdi_resources'):
        yield 'padded_4096_' + name, data + bytes(4096 - len(data))
        yield 'padded_65536_' + name, data + bytes(65536 - len(data))


@seed('snmp_ini')
def snmp_ini_limits():
    # Communities of 31, 32 and 33 octets (32 are used), long lines.
    for n in (31, 32, 33, 64):
        yield 'community_%d.ini' % n, b'A[SNMP]\r\nGetCommunity=' + b'g' * n + b'\r\nSetCommunity="' + b's' * n + b'"\r\n'
    for n in (4095, 4096, 4097):
        pad = b'; ' + b'c' * (n - 2)
        yield 'line_%d.ini' % n, b'A' + pad + b'\n[SNMP]\nGetCommunity=x\n'
    yield 'many_sections.ini', b'A' + b''.join(b'[S%d]\nGetCommunity=v%d\n' % (i, i) for i in range(2000)) + b'[snmp]\nGetCommunity=last\n'


@seed('port_paths')
def port_paths_limits():
    # Paths of 259, 260 and 261 characters (MAX_PATH), 519 to 521 (the
    # delivery target buffer), 4,096; ports at 65,535 and 65,536.
    for n in (259, 260, 261, 519, 520, 521, 4096):
        head = b'C:\\out\\'
        yield 'path_%d' % n, head + b'p' * (n - len(head))
        yield 'temp_%d' % n, (b'C:\\WINDOWS\\Temp\\' + b'd\\' * n)[:n]
    for port in (b'0', b'1', b'65535', b'65536', b'99999', b'123456'):
        yield 'port_' + port.decode(), b'printer.example:' + port
    yield 'host_255', b'h' * 255 + b':9100'
    yield 'host_256', b'h' * 256 + b':9100'
    yield 'climb_deep', b'C:\\WINDOWS\\' + b'..\\' * 200 + b'x'


def rv_cipher(rows, extra=0, terminated=True, type_index=0):
    table = b''.join(struct.pack('<ii8s', i + 1, 0, bytes([i & 0xFF]) * 8) for i in range(rows - 1))
    table += struct.pack('<ii8s', -1 if terminated else rows, 0, b'\x55' * 8)
    table += bytes(extra)
    return bytes([0, type_index]) + u16(len(table)) + table + bytes([63]) + struct.pack('<ii', 1, 0) + bytes([40, 1])


@seed('registry_values')
def registry_values_limits():
    # Key tables of 63, 64 and 65 rows (64 are taken) and cut rows; values
    # of each list at and past the record they fill.
    for rows in (1, 63, 64, 65):
        yield 'cipher_rows_%d' % rows, rv_cipher(rows)
    yield 'cipher_unterminated_64', rv_cipher(64, terminated=False)
    yield 'cipher_cut_row', rv_cipher(4, extra=15)
    yield 'cipher_sz', rv_cipher(4, type_index=1)
    targets = {'intersheet_data0': (2, 280), 'intersheet_data29': (3, 280), 'tab_setting': (4, 8),
               'tempfile_name': (9, 520), 'driver_version': (0, 4), 'tempfile_count': (7, 4)}
    for name, (target, n) in targets.items():
        for m in (n - 1, n, n + 1, n * 2):
            count = bytes([2, 1, 2]) + u16(4) + struct.pack('<I', 30)   # ISPageListNum = 30
            yield 'user_%s_%d' % (name, m), count + bytes([2, target, 0]) + u16(m) + bytes(0x41 + i % 26 for i in range(m))
    for n in (518, 520, 522, 600):
        yield 'key_owner_%d' % n, bytes([3, 1]) + u16(n) + ('Fuzz Printer With A Long Name Number Two' * 20).encode('utf-16-le')[:n]
    for name in range(3):
        for n in (3, 4, 5, 94, 95, 96):
            yield 'printer_data_%d_%d' % (name, n), bytes([1, name, 0]) + u16(n) + bytes(range(n)) + bytes([n % 40, 1])


@seed('fax_printlist')
def fax_printlist_limits():
    # Files of 4, 183 to 185 and 18,003 to 18,005 bytes (the whole list),
    # counts of 100 and 101 and one beyond the file, texts of 44 octets
    # without a terminator.
    head = struct.pack('<H', 9) + bytes([0, 0, 0, 0, 0])
    def entry(i):
        return b''.join(bytes([0x41 + (i + c) % 26]) * 44 for c in range(4)) + bytes([1, 2, 3, 0])
    for size in (0, 3, 4, 183, 184, 185, 18003, 18004, 18005, 18184):
        body = struct.pack('<I', 100) + b''.join(entry(i) for i in range(101))
        yield 'file_%d' % size, head + body[:size]
    for count in (99, 100, 101, 0xFFFFFFFF):
        yield 'count_%d' % count, head + struct.pack('<I', count) + b''.join(entry(i) for i in range(100))
    # Ring values: an index outside the ring, a slot naming another list.
    ring = struct.pack('<H', 11) + bytes([0, 4]) + struct.pack('<I', 11) + bytes([1, 0, 4]) + struct.pack('<I', 12)
    yield 'ring_outside', ring + struct.pack('<I', 1) + entry(0)


@seed('mailslot')
def mailslot_limits():
    # Frames of 424 and 425 octets on the small slot (it takes 424), frames
    # around the 64 KiB growth step, a header naming more than 64 MiB, and
    # a frame cut inside its header.
    def frame(n):
        return struct.pack('<I', n) + bytes((i * 7) & 0xFF for i in range(n))
    def L(n):
        return struct.pack('<I', n)[:3]
    for n in (423, 424, 425):
        data = frame(n)
        yield 'small_%d' % n, bytes([0x01]) + L(len(data)) + data
    for n in (65535, 65536, 65537, 131073):
        data = frame(n)
        yield 'any_%d' % n, bytes([0x00]) + L(len(data)) + data
    over = struct.pack('<I', 64 * 1024 * 1024 + 1) + b'xyz'
    yield 'header_64mib', bytes([0x02]) + L(len(over)) + over + L(8) + frame(4)
    yield 'cut_header', bytes([0x0A]) + L(2) + b'\x05\x00' + L(9) + frame(5)


@seed('pcl5_escapes')
def pcl5_escapes_limits():
    def call(sel, how, data, out=None):
        b = bytes([sel, how]) + u16(len(data))
        if how & 1:
            b += u16(out)
        return b + data
    # Overlay paths of 259 to 261 characters (the field holds 259 and its
    # terminator), substitution tables of 0, 1 and 2 entries and a byte
    # more, images of 555 to 557 bytes, outputs of 3 and 4 bytes.
    for n in (258, 259, 260, 261, 600):
        path = ('C:\\WINDOWS\\Temp\\' + 'o' * n)[:n].encode('utf-16-le')
        yield 'overlay_path_%d' % n, bytes([1]) + call(3, 0, path) + call(6, 3, b'', 556) + bytes([0, 0])
    for n in (179, 180, 181, 359, 360, 361, 5400):
        yield 'fontsubst_%d' % n, bytes([0]) + call(2, 0, bytes(0x41 + i % 26 for i in range(n)))
    for n in (555, 556, 557):
        yield 'image_%d' % n, bytes([0]) + call(6, 0, bytes(n))
        yield 'getimage_%d' % n, bytes([0]) + call(7, 1, b'', n)
    for n in (3, 4):
        yield 'front_record_%d' % n, bytes([0]) + call(4, 1, b'', n)


@seed('devquery_snmp')
def devquery_snmp_limits():
    def text(n, fill=b't'):
        # one text value: long texts as one octet repeated
        return bytes([0xF2]) + u16(n) + fill if n > 255 else bytes([3, n]) + (fill * n)[:n]
    # Texts of every field's size, one less and one more; walks of 299 to
    # 301 rows (at most 300 are read) and 256 and 257 alerts (256 are kept).
    for n in (63, 64, 65, 255, 256, 257, 1023, 4000):
        yield 'devname_%d' % n, bytes([0, 1, 0, 0]) + text(n, b'd') + bytes([0]) + text(n, b'n')
        yield 'firmware_%d' % n, bytes([3, 1, 0, 1]) + text(n, b'f') + bytes([1]) + text(n, b'v')
        yield 'options_%d' % n, bytes([4, 1, 0, 1, 0, 5, 1]) + text(n, b'o')
    for rows in (299, 300, 301):
        yield 'walk_%d' % rows, bytes([2, 0]) + bytes([0, 1, 0, 1]) * rows
    for rows in (255, 256, 257):
        yield 'alerts_%d' % rows, bytes([10, 1]) + bytes([0, 1, 0, 7]) * rows
    row = bytes([0]) + b''.join(bytes([1]) + (text(129, b'j') if c in (5, 9, 10, 12, 16, 17) else bytes([0, c]))
                               for c in range(3, 18))
    yield 'jobs_5', bytes([11, 5]) + row * 6


def main():
    out = sys.argv[1]
    for target, fns in SEEDS.items():
        d = os.path.join(out, target)
        os.makedirs(d, exist_ok=True)
        want = {}
        for fn in fns:
            for name, data in fn():
                want[name] = bytes(data)
        for name in os.listdir(d):
            if name not in want:
                os.remove(os.path.join(d, name))
        for name, data in want.items():
            p = os.path.join(d, name)
            try:
                with open(p, 'rb') as f:
                    if f.read() == data:
                        continue
            except OSError:
                pass
            with open(p, 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
