"use strict";
// The editor's player page. Each movie plays in a frame of its own (frame.js), which holds
// its Ruffle element; the editor drives the page through window.quorvantPlayer (show, drop,
// clear, play, pause) and hears back through the "events" object of its web channel:
// Shown(generation, frames) once a movie is on screen, Dropped(generation) when a load was
// given up.
//
// A frame that is superseded is removed with everything its movie held (Ruffle's instance,
// its WebAssembly memory, canvases and audio outputs): nothing of it stays behind. The frame
// on screen stays there, stopped, until the next one has painted its first picture; only
// then is the new frame shown and the old one removed, in the same step, so the pane never
// shows white in between.

(function () {
    const stage = document.getElementById("stage");
    const loadPatienceMs = 4000;
    // Each frame's document: the movie's script, then Ruffle. It takes the page's folder as
    // its base and the page's content policy.
    const frameDocument =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><link rel=\"stylesheet\" href=\"frame.css\"></head>" +
        "<body><script src=\"frame.js\"></script><script src=\"ruffle/ruffle.js\"></script></body></html>";
    let shown = null;      // the frame on screen
    let loading = null;    // the frame being loaded: at most one at a time
    let loadingPaused = false;  // a pause asked for while it loads
    let events = null;     // the editor's notification object

    // A removed frame's memory returns when the script engine next collects, which it may put
    // off for long while the page is idle. When the editor's process lets the page ask for a
    // collection (window.gc), it asks once the removals pause, and at the latest every few
    // removals.
    let removedSinceCollection = 0;
    let collectionTimer = null;
    function collectSoon() {
        if (typeof window.gc !== "function") return;
        ++removedSinceCollection;
        if (collectionTimer) clearTimeout(collectionTimer);
        const collect = () => {
            collectionTimer = null;
            removedSinceCollection = 0;
            window.gc();
        };
        if (removedSinceCollection >= 8) collect();
        else collectionTimer = setTimeout(collect, 250);
    }

    function notify(name, ...args) {
        if (events && typeof events[name] === "function") events[name](...args);
    }

    function movieOf(frame) {
        try {
            return frame.contentWindow ? frame.contentWindow.quorvantFrame || null : null;
        } catch (e) {
            return null;
        }
    }

    function setHidden(frame, hidden) {
        // Hidden by opacity, not by visibility: a frame that is loading keeps painting (its
        // first picture is what it waits for), but nothing of it shows or takes the mouse.
        frame.style.opacity = hidden ? "0" : "";
        frame.style.pointerEvents = hidden ? "none" : "";
    }

    // Ends a frame: its movie stops and the frame leaves the page with all it held. A frame
    // still loading is hidden and silenced now and goes as soon as its load has settled.
    function discard(frame) {
        if (!frame) return;
        const movie = movieOf(frame);
        if (frame === loading) {
            frame.quorvantSuperseded = true;
            setHidden(frame, true);
            if (movie) movie.silence();
            return;
        }
        if (movie) movie.end();
        frame.remove();
        if (frame === shown) shown = null;
        collectSoon();
    }

    // Removes every frame but `keep` and the spare that is not still loading.
    function discardOthers(keep) {
        for (const child of Array.from(stage.children)) {
            if (child !== keep && !(spare && child === spare.frame)) discard(child);
        }
    }

    function frameReady(frame) {
        return new Promise((resolve) => {
            frame.addEventListener("load", () => resolve(movieOf(frame) ? "ready" : "failed"), {once: true});
            setTimeout(() => resolve("late"), loadPatienceMs);
        });
    }

    // The next movie's frame, made and warmed once a movie is on screen: {frame, ready}.
    let spare = null;
    function newFrame() {
        const frame = document.createElement("iframe");
        frame.setAttribute("title", "movie");
        frame.setAttribute("scrolling", "no");
        frame.classList.add("spare");
        setHidden(frame, true);
        const ready = frameReady(frame);
        frame.srcdoc = frameDocument;
        stage.appendChild(frame);
        return {frame, ready};
    }
    // A frame for the next movie is made once one is on screen; it is warmed once the loads
    // pause (warming takes the page's time as a load does), so that the next single move of
    // the slider finds it ready, while quick moves do not wait for it.
    let warmTimer = null;
    function prepareSpare() {
        if (!spare) spare = newFrame();
        const made = spare;
        if (warmTimer) clearTimeout(warmTimer);
        warmTimer = setTimeout(() => {
            warmTimer = null;
            if (spare !== made || loading) return;
            made.ready = made.ready.then(async (state) => {
                const movie = state === "ready" ? movieOf(made.frame) : null;
                if (movie) await movie.warm(loadPatienceMs).catch(() => {});
                return state;
            });
        }, 150);
    }
    function takeSpare() {
        if (warmTimer) clearTimeout(warmTimer);
        warmTimer = null;
        const taken = spare || newFrame();
        spare = null;
        taken.frame.classList.remove("spare");
        return taken;
    }

    // Shows a movie: its bytes (base64), the request's generation. The new frame is stacked,
    // hidden, over the shown one, which stays on screen, stopped, until the new movie has
    // painted; then the new frame appears and the old one goes at once.
    async function show(base64, generation) {
        if (loading) discard(loading);  // the editor sends one at a time; should another come, the newest wins
        if (shown) {
            const movie = movieOf(shown);
            if (movie) movie.pause();
        }
        let {frame, ready} = takeSpare();
        frame.quorvantGeneration = generation;
        loading = frame;
        loadingPaused = false;
        let state = await ready;
        if (state !== "ready" && !frame.quorvantSuperseded) {
            // The frame kept ready did not come up: once more with a new one.
            frame.remove();
            ({frame, ready} = newFrame());
            frame.classList.remove("spare");
            frame.quorvantGeneration = generation;
            loading = frame;
            state = await ready;
        }

        let result = {outcome: "failed", frames: 0};
        if (state === "ready") {
            try {
                result = await movieOf(frame).load(base64, loadPatienceMs);
            } catch (e) {
                result = {outcome: "failed", frames: 0};
            }
        }
        if (loading === frame) loading = null;
        if (frame.quorvantSuperseded) {
            discard(frame);
            notify("Dropped", generation);
            prepareSpare();
            return;
        }
        const movie = movieOf(frame);
        if (loadingPaused && movie) movie.pause();
        if (result.outcome === "failed") {
            // A movie Ruffle cannot start takes the old one away and shows nothing.
            discard(frame);
            discardOthers(null);
            notify("Shown", generation, 0);
            prepareSpare();
            return;
        }
        // On screen: a movie that has painted, or one that never reported its data or picture
        // (after a while it is shown all the same, and the request counts as shown).
        setHidden(frame, false);
        discardOthers(frame);
        shown = frame;
        notify("Shown", generation, result.outcome === "loaded" ? result.frames : 0);
        prepareSpare();
    }

    // The editor's say on the load on its way: drop it when it ends (the screen already shows
    // what is wanted next), or show it after all.
    function drop(generation, yes) {
        if (!loading || loading.quorvantGeneration !== generation) return;
        loading.quorvantSuperseded = yes;
        if (yes) {
            const movie = movieOf(loading);
            if (movie) movie.silence();
        }
    }

    function clear(generation) {
        discardOthers(null);
        notify("Shown", generation, 0);
    }

    function play() {
        if (loading) loadingPaused = false;
        else if (shown && movieOf(shown)) movieOf(shown).play();
    }

    function pause() {
        if (loading) loadingPaused = true;
        else if (shown && movieOf(shown)) movieOf(shown).pause();
    }

    window.quorvantPlayer = Object.freeze({show, drop, clear, play, pause});

    // Ruffle's WebAssembly module, compiled once for all frames (by its address).
    const modules = new Map();
    function compiledModule(url) {
        if (!modules.has(url)) {
            // Compiled from its bytes: a file's response carries no WebAssembly type.
            const compiling = fetch(url).then((response) => response.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes));
            compiling.catch(() => modules.delete(url));
            modules.set(url, compiling);
        }
        return modules.get(url);
    }
    // Files every frame reads (the fonts), read once (by their address).
    const files = new Map();
    function fileBytes(url) {
        if (!files.has(url)) {
            const reading = fetch(url).then((response) => {
                if (!response.ok) throw new Error(url + ": " + response.status);
                return response.arrayBuffer();
            });
            reading.catch(() => files.delete(url));
            files.set(url, reading);
        }
        return files.get(url);
    }
    window.quorvantPlayerHost = Object.freeze({compiledModule, fileBytes});

    // The editor's channel object, when the page runs inside the editor.
    const documentParsed = new Promise((resolve) => {
        if (document.readyState !== "loading") resolve();
        else document.addEventListener("DOMContentLoaded", () => resolve(), {once: true});
    });
    if (typeof QWebChannel === "function" && typeof qt === "object" && qt.webChannelTransport) {
        new QWebChannel(qt.webChannelTransport, (channel) => {
            events = channel.objects.events || null;
            documentParsed.then(() => {
                prepareSpare();
                notify("PageReady");
            });
        });
    }
})();
