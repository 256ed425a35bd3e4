"""The demo's two transports, spoken over plain sockets.

Route-addressed: a packet is a type byte and a 24-bit big-endian body length;
a Data body is a message: a flag byte (type << 1, error bit 32), a varint id
for requests and responses, a length-prefixed route for requests, notifies
and pushes, then the protobuf payload. Id-framed: a 24-bit little-endian
length (command id included), a flag byte, a 16-bit little-endian command id,
then the payload.
"""
import socket
import struct

HANDSHAKE, HANDSHAKE_ACK, HEARTBEAT, DATA, KICK = 1, 2, 3, 4, 5
REQUEST, NOTIFY, RESPONSE, PUSH = 0, 1, 2, 3
ERROR_FLAG = 32
ROUTE_CODE_FLAG = 1


class ProtocolError(Exception):
    pass


def connect(address, port, timeout):
    s = socket.create_connection((address, port), timeout=timeout)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    s.settimeout(None)
    return s


def read_exactly(sock, n):
    parts = []
    while n > 0:
        chunk = sock.recv(n)
        if not chunk:
            raise ProtocolError("the server closed the connection")
        parts.append(chunk)
        n -= len(chunk)
    return b"".join(parts)


def route_packet(kind, body=b""):
    n = len(body)
    return bytes((kind, (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF)) + body


def read_route_packet(sock):
    head = read_exactly(sock, 4)
    n = (head[1] << 16) | (head[2] << 8) | head[3]
    return head[0], read_exactly(sock, n) if n else b""


def varint(value):
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def request_body(msg_id, route, payload):
    r = route.encode("ascii")
    return bytes((REQUEST << 1,)) + varint(msg_id) + bytes((len(r),)) + r + payload


def parse_message(body):
    """(type, id, error, route, payload) of a Data body."""
    if len(body) < 2:
        raise ProtocolError("message body shorter than 2 bytes")
    flag = body[0]
    kind = (flag >> 1) & 7
    if kind > 3:
        raise ProtocolError("invalid message type %d" % kind)
    pos, msg_id = 1, 0
    if kind in (REQUEST, RESPONSE):
        shift = 0
        while True:
            if pos >= len(body) or shift > 28:
                raise ProtocolError("message id runs past the end of the body")
            b = body[pos]
            pos += 1
            msg_id |= (b & 0x7F) << shift
            shift += 7
            if b < 0x80:
                break
    route = None
    if kind in (REQUEST, NOTIFY, PUSH):
        if flag & ROUTE_CODE_FLAG:
            if len(body) - pos < 2:
                raise ProtocolError("route code runs past the end of the body")
            pos += 2
        else:
            if pos >= len(body):
                raise ProtocolError("route length byte missing")
            n = body[pos]
            if len(body) - pos - 1 < n:
                raise ProtocolError("route of %d bytes runs past the end of the body" % n)
            route = body[pos + 1:pos + 1 + n].decode("ascii", "replace")
            pos += 1 + n
    return kind, msg_id, bool(flag & ERROR_FLAG), route, body[pos:]


def id_packet(cmd, payload):
    n = len(payload) + 2
    return struct.pack("<BBBBH", n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF, 0, cmd & 0xFFFF) + payload


def read_id_packet(sock):
    head = read_exactly(sock, 4)
    n = head[0] | (head[1] << 8) | (head[2] << 16)
    if n < 2:
        raise ProtocolError("id-framed length %d cannot hold the command id" % n)
    body = read_exactly(sock, n)
    return body[0] | (body[1] << 8), body[2:]
