#!/usr/bin/python3
"""camera-sim: network cameras on this computer, for trying camera windows and for tests.

An RTSP server (GStreamer's) on 127.0.0.1 that serves moving test pictures:

  /h264      H.264, no sound           /h264aac   H.264 with AAC sound
  /h265      H.265, no sound           /h265aac   H.265 with AAC sound
  /h264b     H.264 with B-frames       /mjpeg     Motion JPEG (a codec the windows refuse)
  /file      the file given with --file (MP4/MKV/TS with H.264 or H.265), looped is not
             supported: make it as long as the run

and, with --silent-port, a fake camera that answers RTSP but never sends a picture.

Prints one line "camera-sim: port N" when it serves (N is the chosen port with --port 0),
then the URLs. Runs until stopped (Ctrl+C, SIGTERM) or for --seconds.
Must run with /usr/bin/python3 (Debian's, which has the GStreamer bindings).
"""
import argparse
import signal
import socket
import sys
import threading

VERSION = "1.0.0.8"  # the program's version (CMakeLists.txt)
GLib = Gst = GstRtspServer = None  # GStreamer's bindings, loaded by load_gstreamer()


def load_gstreamer():
    """Loads GStreamer's Python bindings; a clear message when they are not installed."""
    global GLib, Gst, GstRtspServer
    try:
        import gi
        gi.require_version("Gst", "1.0")
        gi.require_version("GstRtspServer", "1.0")
        from gi.repository import GLib, Gst, GstRtspServer  # noqa: F811
    except (ImportError, ValueError) as e:
        sys.exit(f"camera-sim: GStreamer's RTSP server is not installed ({e}); Debian packages "
                 "python3-gi gir1.2-gst-rtsp-server-1.0 gstreamer1.0-plugins-good "
                 "gstreamer1.0-plugins-ugly gstreamer1.0-plugins-bad")


def video_source(args, pattern="ball"):
    w, h = args.size.split("x")
    src = (f"videotestsrc is-live=true pattern={pattern} ! "
           f"video/x-raw,width={w},height={h},framerate={args.fps}/1")
    if args.noise:
        # Camera-like: a moving picture with sensor noise over it.
        src = (f"compositor name=mix sink_1::alpha=0.25 ! video/x-raw,width={w},height={h} ! "
               f"queue ! videoconvert ! video/x-raw,format=I420 ! identity name=vid "
               f"{src} ! mix.sink_0 "
               f"videotestsrc is-live=true pattern=snow ! video/x-raw,width={w},height={h},"
               f"framerate={args.fps}/1 ! mix.sink_1 vid.")
        return src
    return src + " ! videoconvert ! video/x-raw,format=I420"


def h264(args, bframes=0):
    tune = "" if bframes else "tune=zerolatency "
    return (f"x264enc {tune}speed-preset=ultrafast key-int-max={args.gop} bframes={bframes} "
            f"b-adapt=false bitrate={args.bitrate} ! video/x-h264,profile=high ! h264parse ! "
            "rtph264pay name=pay0 pt=96")


def h265(args):
    return (f"x265enc tune=zerolatency speed-preset=ultrafast key-int-max={args.gop} "
            f"bitrate={args.bitrate} ! h265parse ! rtph265pay name=pay0 pt=96")


def aac(args):
    return (" audiotestsrc is-live=true wave=sine freq=440 volume=0.3 ! audioconvert ! "
            "audioresample ! audio/x-raw,rate=16000,channels=1 ! voaacenc bitrate=32000 ! "
            "rtpmp4gpay name=pay1 pt=97")


def mounts(args):
    v = video_source(args)
    m = {
        "/h264": f"( {v} ! {h264(args)} )",
        "/h264aac": f"( {v} ! {h264(args)} {aac(args)} )",
        "/h265": f"( {v} ! {h265(args)} )",
        "/h265aac": f"( {v} ! {h265(args)} {aac(args)} )",
        "/h264b": f"( {v} ! {h264(args, bframes=2)} )",
        "/mjpeg": f"( {v} ! jpegenc ! rtpjpegpay name=pay0 pt=26 )",
    }
    if args.file:
        pay = "h265parse ! rtph265pay" if args.file_codec == "h265" else "h264parse ! rtph264pay"
        m["/file"] = (f"( filesrc location=\"{args.file}\" ! parsebin ! {pay} name=pay0 pt=96 )")
    return m


class SilentCamera(threading.Thread):
    """Answers OPTIONS, DESCRIBE, SETUP and PLAY and then sends nothing."""

    SDP = ("v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=silent\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
           "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
           "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0LAHtkDxWhAAAADAEAAAAwDxYuS,aMuMsg==\r\n"
           "a=control:track0\r\n")

    def __init__(self, port):
        super().__init__(daemon=True)
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", port))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]

    def run(self):
        while True:
            conn, _ = self.sock.accept()
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        data = b""
        try:
            while True:
                chunk = conn.recv(4096)
                if not chunk:
                    return
                data += chunk
                while b"\r\n\r\n" in data:
                    head, data = data.split(b"\r\n\r\n", 1)
                    lines = head.decode("latin-1").split("\r\n")
                    method = lines[0].split(" ")[0]
                    cseq = next((l.split(":", 1)[1].strip() for l in lines
                                 if l.lower().startswith("cseq")), "0")
                    extra, body = "", ""
                    if method == "OPTIONS":
                        extra = "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n"
                    elif method == "DESCRIBE":
                        body = self.SDP
                        extra = "Content-Type: application/sdp\r\n"
                    elif method == "SETUP":
                        transport = next((l.split(":", 1)[1].strip() for l in lines
                                          if l.lower().startswith("transport")), "")
                        extra = f"Transport: {transport}\r\nSession: 12345678\r\n"
                    elif method == "PLAY":
                        extra = "Session: 12345678\r\n"
                    reply = (f"RTSP/1.0 200 OK\r\nCSeq: {cseq}\r\n{extra}"
                             f"Content-Length: {len(body)}\r\n\r\n{body}")
                    conn.sendall(reply.encode("latin-1"))
        except OSError:
            return


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--port", type=int, default=8554, help="RTSP port (0 = any free port)")
    p.add_argument("--user", default="", help="require this user name ...")
    p.add_argument("--password", default="", help="... and password (basic authentication)")
    p.add_argument("--size", default="352x288")
    p.add_argument("--fps", type=int, default=25)
    p.add_argument("--gop", type=int, default=25, help="frames from one key frame to the next")
    p.add_argument("--bitrate", type=int, default=512, help="kbit/s")
    p.add_argument("--noise", action="store_true", help="camera-like noisy pictures")
    p.add_argument("--file", default="", help="serve this file at /file")
    p.add_argument("--file-codec", default="h264", choices=["h264", "h265"])
    p.add_argument("--shared", action="store_true",
                   help="one encoder per path for all viewers (joins mid-stream)")
    p.add_argument("--silent-port", type=int, default=-1,
                   help="also run a camera that answers but never sends (0 = any port)")
    p.add_argument("--seconds", type=float, default=0, help="stop after this long (0 = never)")
    p.add_argument("--version", action="version", version=f"camera-sim {VERSION}")
    args = p.parse_args()

    load_gstreamer()
    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))
    if args.user:
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, "viewer")
        auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password), token)
        server.set_auth(auth)
    for path, launch in mounts(args).items():
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch(launch)
        factory.set_shared(args.shared)
        if args.user:
            factory.add_role_from_structure(Gst.Structure.from_string(
                "viewer, media.factory.access=(boolean)true, "
                "media.factory.construct=(boolean)true")[0])
        server.get_mount_points().add_factory(path, factory)
    if server.attach(None) == 0:
        print("camera-sim: cannot listen on port", args.port, file=sys.stderr)
        return 1
    port = server.get_bound_port()
    print(f"camera-sim: port {port}", flush=True)
    if args.silent_port >= 0:
        silent = SilentCamera(args.silent_port)
        silent.start()
        print(f"camera-sim: silent port {silent.port}", flush=True)
    cred = f"{args.user}:{args.password}@" if args.user else ""
    for path in mounts(args):
        print(f"  rtsp://{cred}127.0.0.1:{port}{path}", flush=True)

    loop = GLib.MainLoop()
    for sig in (signal.SIGINT, signal.SIGTERM):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, sig, loop.quit)
    if args.seconds > 0:
        GLib.timeout_add(int(args.seconds * 1000), loop.quit)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
