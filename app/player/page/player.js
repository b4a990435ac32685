"use strict";
// The editor's player page. One Ruffle element shows the movie; the editor drives the page
// through window.quorvantPlayer (show, clear, play, pause) and hears back through the
// "events" object of its web channel: Shown(generation, frames) once a movie is on screen.
//
// The movie is untrusted: it gets no script access, no network and no navigation; its
// get-URL actions are refused.

window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = {
    polyfills: false,
    publicPath: "ruffle/",
    autoplay: "on",
    unmuteOverlay: "hidden",
    splashScreen: false,
    preferredRenderer: "canvas",
    allowScriptAccess: false,
    allowNetworking: "none",
    openUrlMode: "deny",
    upgradeToHttps: false,
    warnOnUnsupportedContent: false,
    showSwfDownload: false,
    contextMenu: "off",
    menu: false,
    allowFullscreen: false,
    letterbox: "off",
    scale: "showAll",
    quality: "high",
    wmode: "opaque",
    logLevel: "error",
    maxExecutionDuration: 15,
    // Ruffle's own device font has Latin letters only. The IPA Gothic fonts beside the page
    // draw Japanese (and Latin) text set in a device font; there is no Mincho among them, so
    // the Mincho face falls back to Gothic as well.
    fontSources: ["fonts/ipagp.ttf", "fonts/ipag.ttf"],
    defaultFonts: {
        sans: ["IPAPGothic"],
        serif: ["IPAPGothic"],
        typewriter: ["IPAGothic"],
        japaneseGothic: ["IPAPGothic"],
        japaneseGothicMono: ["IPAGothic"],
        japaneseMincho: ["IPAPGothic"],
    },
};

(function () {
    // Ruffle times its first tick from zero on the animation clock, so a movie loaded when
    // the page is seconds old would run several frames at once. The clock it sees is moved
    // at every load so that its first tick covers exactly one frame: the movie then starts
    // at frame 1, at once.
    let clockOffset = 0;
    const nativeAnimationFrame = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => nativeAnimationFrame((time) => callback(time - clockOffset));
    function startClockForFrameRate(frameRate) {
        const frameTime = 1000 / (frameRate > 0 ? frameRate : 24);
        clockOffset = performance.now() - (frameTime + 20);
    }
    // Ruffle's own overlays (play button, unmute hint, splash, messages, menus) stay hidden:
    // the editor starts and stops the movie itself, and a paused movie stays visible.
    const overlayStyle =
        "#play-button, #unmute-overlay, #splash-screen, #message-overlay, #panic," +
        " #context-menu-overlay, #modal-area, #virtual-keyboard, #volume-controls-modal" +
        " { display: none !important; }";

    const stage = document.getElementById("stage");
    const loadPatienceMs = 4000;
    let current = null;    // the element of the movie on screen, or being loaded
    let latest = 0;        // generation of the newest request
    let events = null;     // the editor's notification object

    function notify(name, ...args) {
        if (events && typeof events[name] === "function") events[name](...args);
    }

    function decode(base64) {
        const text = atob(base64);
        const bytes = new Uint8Array(text.length);
        for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
        return bytes;
    }

    function nextPaint() {
        return new Promise((resolve) => requestAnimationFrame(() => resolve()));
    }

    function hideOverlays(element) {
        if (!element.shadowRoot) return;
        const style = document.createElement("style");
        style.textContent = overlayStyle;
        element.shadowRoot.appendChild(style);
    }

    // Removes every element but `keep` (null removes all).
    function removeOthers(keep) {
        for (const child of Array.from(stage.children)) {
            if (child === keep) continue;
            try { child.pause(); } catch (e) { /* not started */ }
            child.remove();
        }
    }

    // Shows a movie: its bytes (base64), the request's generation. The new element is
    // stacked over the old one, which stays on screen until the new movie has painted.
    async function show(base64, generation) {
        latest = generation;
        if (current) {
            try { current.pause(); } catch (e) { /* not started */ }
        }
        const element = window.RufflePlayer.newest().createPlayer();
        element.style.position = "absolute";
        element.style.left = "0";
        element.style.top = "0";
        stage.appendChild(element);
        hideOverlays(element);
        current = element;

        const loaded = new Promise((resolve) => element.addEventListener("loadeddata", () => {
            if (generation === latest) startClockForFrameRate(element.metadata ? element.metadata.frameRate : 0);
            resolve();
        }, {once: true}));
        // A movie Ruffle cannot start never reports its data: after a while the old movie
        // goes all the same, and the request counts as shown.
        const gaveUp = new Promise((resolve) => setTimeout(() => resolve("late"), loadPatienceMs));
        try {
            await element.load({data: decode(base64)});
            if (await Promise.race([loaded, gaveUp]) === "late") {
                if (generation !== latest) return;
                removeOthers(element);
                notify("Shown", generation, 0);
                return;
            }
        } catch (e) {
            if (generation !== latest) return;
            removeOthers(null);
            current = null;
            notify("Shown", generation, 0);
            return;
        }
        if (generation !== latest) return;
        await nextPaint();
        await nextPaint();
        if (generation !== latest) return;
        removeOthers(element);
        const frames = element.metadata && element.metadata.numFrames ? element.metadata.numFrames : 0;
        notify("Shown", generation, frames);
    }

    function clear(generation) {
        latest = generation;
        removeOthers(null);
        current = null;
        notify("Shown", generation, 0);
    }

    function play() {
        if (current) current.play();
    }

    function pause() {
        if (current) current.pause();
    }

    window.quorvantPlayer = Object.freeze({show, clear, play, pause});

    // The editor's channel object, when the page runs inside the editor. The page is ready
    // once Ruffle's loader (the next script) has run as well.
    const documentParsed = new Promise((resolve) => {
        if (document.readyState !== "loading") resolve();
        else document.addEventListener("DOMContentLoaded", () => resolve(), {once: true});
    });
    if (typeof QWebChannel === "function" && typeof qt === "object" && qt.webChannelTransport) {
        new QWebChannel(qt.webChannelTransport, (channel) => {
            events = channel.objects.events || null;
            documentParsed.then(() => notify("PageReady"));
        });
    }
})();
