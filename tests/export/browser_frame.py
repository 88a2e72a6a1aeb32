#!/usr/bin/python3
"""Plays an MP4 in headless Chromium and captures the frame shown at a chosen time.

The page (served from 127.0.0.1 on a system-chosen port) plays the video muted, pauses it,
seeks to the chosen time and, once the frame is presented, posts a canvas copy of it back;
an image of the page that the server answers only then holds the page's load event, so
that Chromium's --screenshot shows the seeked frame. Prints one JSON line:
  {"ok": true, "played_to": 0.4, "screenshot": PATH, "canvas": PATH}
or {"ok": false, "skip": true|false, "why": TEXT}. Exit status 0 either way; 2 on bad usage.
Every wait is bounded; Chromium is killed if it does not end by itself.

Usage: browser_frame.py VIDEO.mp4 SECONDS WIDTH HEIGHT OUTDIR
"""
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import urllib.parse

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><style>
html, body { margin: 0; padding: 0; background: #000; overflow: hidden; }
video, canvas { display: block; }
canvas { position: absolute; left: 0; top: 0; visibility: hidden; }
</style></head><body>
<video id="v" src="/video.mp4" muted playsinline preload="auto" width="%(w)d" height="%(h)d"></video>
<canvas id="c" width="%(w)d" height="%(h)d"></canvas>
<img src="/gate" style="display:none" alt="">
<script>
const v = document.getElementById('v');
const target = %(t)f;
let playedTo = 0, seeking = false;
function report(path, body) { return fetch(path, {method: 'POST', body: body}); }
v.addEventListener('error', () => report('/fail', 'media error ' + (v.error && v.error.code)));
v.addEventListener('loadeddata', () => {
  v.play().catch(e => report('/fail', 'play() refused: ' + e));
});
v.addEventListener('timeupdate', () => {
  if (seeking || v.currentTime < 0.2) return;
  seeking = true;
  playedTo = v.currentTime;
  v.pause();
  v.currentTime = target;
});
v.addEventListener('seeked', () => {
  // The seeked frame is the element's current image from here on; a moment is left for it
  // to reach the screen before the screenshot.
  setTimeout(() => {
    const c = document.getElementById('c');
    c.getContext('2d').drawImage(v, 0, 0, c.width, c.height);
    c.toBlob(b => report('/frame?played_to=' + playedTo + '&current=' + v.currentTime, b), 'image/png');
  }, 300);
});
</script></body></html>
"""


def main():
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    video, seconds, width, height, outdir = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        print(json.dumps({"ok": False, "skip": True, "why": "chromium is not installed"}))
        return 0
    done = threading.Event()
    state = {}

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            if self.path == "/":
                body = (PAGE % {"w": width, "h": height, "t": seconds}).encode()
                self.reply(200, "text/html", body)
            elif self.path == "/video.mp4":
                with open(video, "rb") as f:
                    data = f.read()
                rng = self.headers.get("Range")
                if rng and rng.startswith("bytes="):
                    first, _, last = rng[6:].partition("-")
                    first = int(first or 0)
                    last = int(last) if last else len(data) - 1
                    self.send_response(206)
                    self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, len(data)))
                    self.send_header("Content-Type", "video/mp4")
                    self.send_header("Accept-Ranges", "bytes")
                    self.send_header("Content-Length", str(last - first + 1))
                    self.end_headers()
                    self.wfile.write(data[first:last + 1])
                else:
                    self.reply(200, "video/mp4", data, {"Accept-Ranges": "bytes"})
            elif self.path == "/gate":
                # Held until the frame is there, so that the page's load event waits for it.
                done.wait(45)
                self.reply(200, "image/gif", b"GIF89a\x01\x00\x01\x00\x00\x00\x00;")
            else:
                self.reply(404, "text/plain", b"")

        def do_POST(self):
            length = int(self.headers.get("Content-Length", 0))
            body = self.rfile.read(length)
            if self.path.startswith("/frame"):
                with open(os.path.join(outdir, "canvas.png"), "wb") as f:
                    f.write(body)
                query = urllib.parse.parse_qs(urllib.parse.urlparse(self.path).query)
                state["played_to"] = float(query.get("played_to", ["0"])[0])
                state["current"] = float(query.get("current", ["0"])[0])
            else:
                state["fail"] = body.decode(errors="replace")
            self.reply(200, "text/plain", b"")
            done.set()

        def reply(self, code, ctype, body, extra=None):
            self.send_response(code)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            for k, v in (extra or {}).items():
                self.send_header(k, v)
            self.end_headers()
            self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d/" % server.server_address[1]
    profile = tempfile.mkdtemp(prefix="export-chromium-")
    shot = os.path.join(outdir, "screenshot.png")
    args = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
            "--no-first-run", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--mute-audio", "--autoplay-policy=no-user-gesture-required",
            "--hide-scrollbars", "--user-data-dir=" + profile,
            "--window-size=%d,%d" % (width, height), "--screenshot=" + shot, url]
    try:
        proc = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=90)
        output = proc.stdout.decode(errors="replace")
    except subprocess.TimeoutExpired:
        output = "chromium did not end within 90 s"
        proc = None
    finally:
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)
    if "fail" in state:
        print(json.dumps({"ok": False, "skip": False, "why": state["fail"]}))
    elif not done.is_set() and not os.path.exists(shot):
        # Chromium did not come up (no display libraries, refused to start, ...).
        print(json.dumps({"ok": False, "skip": True, "why": "chromium could not start: " + output[-400:]}))
    elif not done.is_set():
        print(json.dumps({"ok": False, "skip": False, "why": "the page never showed the frame: " + output[-400:]}))
    else:
        print(json.dumps({"ok": os.path.exists(shot), "skip": False, "played_to": state.get("played_to", 0),
                          "current": state.get("current", 0),
                          "screenshot": shot, "canvas": os.path.join(outdir, "canvas.png"),
                          "why": "" if os.path.exists(shot) else "no screenshot: " + output[-400:]}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
