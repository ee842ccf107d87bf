// Draws the kivnode-sim report from the session's data, embedded in the page
// as JSON. When the plots and pictures are drawn it writes what it drew into
// #report-status, so that a browser test can read back the series, the
// marks and how many pixels of each series' colour reached the canvas.
(function () {
  "use strict";
  const data = JSON.parse(document.getElementById("report-data").textContent);
  const status = { drawn: false, plots: {}, snapshots: { shown: 0, loaded: 0 }, errors: window.kivErrors };
  const colours = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#17becf", "#8c564b", "#e377c2"];
  const markColours = { flush: "#000000", timeout: "#f0a000" };

  function element(tag, attributes, children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attributes || {})) e.setAttribute(k, v);
    for (const c of children || []) e.append(c);
    return e;
  }
  function cell(value) {
    const numeric = typeof value === "number";
    const text = numeric && !Number.isInteger(value) ? value.toFixed(3) : String(value);
    return element("td", numeric ? { class: "number" } : {}, [text]);
  }
  function table(headers, rows) {
    return element("table", {}, [
      element("tr", {}, headers.map((h) => element("th", {}, [h]))),
      ...rows.map((r) => element("tr", {}, r)),
    ]);
  }

  function summary(root) {
    const s = data.summary;
    root.append(element("h1", {}, ["kivnode-sim run: " + s.scenario + " ",
      element("span", { class: "verdict " + s.verdict }, [s.verdict])]));
    root.append(element("p", { class: "meta" }, [s.frames + " frames, " + (s.durationMs / 1000).toFixed(1) +
      " s, node " + s.node]));
    if (s.interrupted) {
      root.append(element("p", { class: "stopped" }, ["stopped on request after " + s.framesPlayed + " of " +
        s.frames + " frames: the page shows the frames played"]));
    }
    for (const key of ["setupError", "aborted"]) {
      if (s[key]) root.append(element("p", { class: "stopped" }, [key + ": " + JSON.stringify(s[key])]));
    }
    root.append(element("h2", {}, ["Checks"]));
    root.append(table(["status", "check", "detail"], (s.checks || []).map((c) => [
      element("td", {}, [element("span", { class: "status " + c.status }, [c.status])]),
      cell(c.check), cell(c.detail)])));
    // Whatever the summary holds per instance: the paths spread into columns
    // of their own names, other groups of figures into "group figure".
    const instances = s.instances || [];
    const flat = instances.map((i) => {
      const row = {};
      for (const [k, v] of Object.entries(i)) {
        if (v !== null && typeof v === "object") {
          for (const [pk, pv] of Object.entries(v)) row[k === "paths" ? pk : k + " " + pk] = pv;
        } else {
          row[k] = v;
        }
      }
      return row;
    });
    const first = ["instance", "name", "requests"];
    const columns = [...new Set([...first, ...flat.flatMap((r) => Object.keys(r))])]
      .filter((c) => flat.some((r) => r[c] !== undefined));
    root.append(element("h2", {}, ["Requests by instance"]));
    root.append(table(columns, flat.map((r) => columns.map((c) => cell(r[c] === undefined ? "" : r[c])))));
    const facts = [];
    for (const [k, v] of Object.entries(s)) {
      if (typeof v === "number" && k !== "frames" && k !== "durationMs") facts.push([cell(k), cell(v)]);
    }
    if (s.roundTripError) {
      for (const [k, v] of Object.entries(s.roundTripError)) facts.push([cell("tracking error " + k), cell(v)]);
    }
    if (facts.length) root.append(table(["figure", "value"], facts));
  }

  // Vertical lines at the flush and time-out frames, over the whole plot.
  function drawMarks(u, marks) {
    const ctx = u.ctx;
    ctx.save();
    ctx.lineWidth = 2 * devicePixelRatio;
    for (const [kind, frames] of Object.entries(marks)) {
      ctx.strokeStyle = markColours[kind];
      ctx.setLineDash(kind === "flush" ? [6 * devicePixelRatio, 4 * devicePixelRatio] : []);
      for (const f of frames) {
        const x = Math.round(u.valToPos(f, "x", true));
        ctx.beginPath();
        ctx.moveTo(x, u.bbox.top);
        ctx.lineTo(x, u.bbox.top + u.bbox.height);
        ctx.stroke();
      }
    }
    ctx.restore();
  }

  function rgb(hex) {
    return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  }
  // Pixels of the plot area near each colour: proof that a series was drawn.
  // One read of the canvas for all of them.
  function pixelsOf(u, hexes) {
    const box = u.bbox;
    const image = u.ctx.getImageData(box.left, box.top, Math.max(1, box.width), Math.max(1, box.height)).data;
    return hexes.map((hex) => {
      const [r, g, b] = rgb(hex);
      let n = 0;
      for (let i = 0; i < image.length; i += 4) {
        if (Math.abs(image[i] - r) < 40 && Math.abs(image[i + 1] - g) < 40 && Math.abs(image[i + 2] - b) < 40 &&
            image[i + 3] > 200) n++;
      }
      return n;
    });
  }

  // One plot of bucketed series: a line through each bucket's largest value,
  // a thinner one through its smallest, the band between them filled.
  function plot(root, id, title, yLabel, series, marks, note) {
    root.append(element("h2", {}, [title]));
    if (note) root.append(element("p", { class: "note" }, [note]));
    const holder = element("div", { class: "plot", id: id });
    root.append(holder);
    // One frame per bucket: the smallest value is the largest, one line says it all.
    const spread = series.some((s) => s.framesPerBucket > 1);
    const tables = series.map((s) => spread ? [s.frames, s.max, s.min] : [s.frames, s.max]);
    const aligned = tables.length ? uPlot.join(tables) : [[]];
    const uSeries = [{ label: "frame" }];
    const bands = [];
    series.forEach((s, i) => {
      const colour = colours[i % colours.length];
      // A series of a few buckets shows its points: a single one draws no line.
      const points = { show: s.frames.length < 20, size: 7, fill: colour };
      uSeries.push({ label: s.label + (spread ? " (largest)" : ""), stroke: colour, width: 2, spanGaps: true,
        points: points });
      if (spread) {
        uSeries.push({ label: s.label + " (smallest)", stroke: colour, width: 1, dash: [4, 3], spanGaps: true,
          points: points });
        bands.push({ series: [1 + 2 * i, 2 + 2 * i], fill: colour + "33" });
      }
    });
    const marked = { flush: marks.flush || [], timeout: marks.timeout || [] };
    const entry = { series: [], marks: { flush: marked.flush.length, timeout: marked.timeout.length } };
    status.plots[id] = entry;
    let drawn;
    const firstDraw = new Promise((resolve) => { drawn = resolve; });
    // Counted once the plot is on its canvas: uPlot draws after the constructor returns.
    const count = (u) => {
      drawMarks(u, marked);
      const pixels = pixelsOf(u, [...series.map((s, i) => colours[i % colours.length]),
        markColours.flush, markColours.timeout]);
      entry.series = series.map((s, i) => ({ label: s.label, buckets: s.frames.length, values: s.values,
        framesPerBucket: s.framesPerBucket, pixels: pixels[i] }));
      entry.markPixels = {
        flush: marked.flush.length ? pixels[series.length] : 0,
        timeout: marked.timeout.length ? pixels[series.length + 1] : 0,
      };
      drawn();
    };
    new uPlot({
      width: Math.min(1100, document.body.clientWidth - 48),
      height: 280,
      series: uSeries,
      bands: bands,
      axes: [{ label: "frame" }, { label: yLabel }],
      scales: { x: { time: false } },
      hooks: { draw: [count] },
    }, aligned, holder);
    const legend = [];
    for (const kind of ["flush", "timeout"]) {
      if (marked[kind].length) {
        legend.push(kind === "flush" ? "dashed black: flush before the frame" : "amber: transform time-out");
      }
    }
    if (legend.length) holder.append(element("p", { class: "note" }, [legend.join("; ")]));
    return firstDraw;
  }

  // The pictures are in the page before its load event, which waits for
  // them: a headless browser's virtual time waits for loads, not for
  // decoding on other threads, so the count is taken at that event.
  function snapshots(root) {
    const list = data.snapshots || [];
    if (!list.length) return [];
    root.append(element("h2", {}, ["Snapshots"]));
    const gallery = element("div", { class: "snapshots" });
    root.append(gallery);
    return list.map((s) => {
      const img = element("img", { src: s.src, alt: "frame " + s.frame });
      gallery.append(element("figure", {}, [img, element("figcaption", {}, ["frame " + s.frame + ": " + s.caption])]));
      status.snapshots.shown++;
      return img;
    });
  }

  const root = document.getElementById("report");
  summary(root);
  const s = data.series;
  const note = (xs) => xs.length && xs[0].framesPerBucket > 1
    ? "each point is a bucket of " + xs[0].framesPerBucket + " frames: the line through its largest value, the dashed one through its smallest"
    : "";
  const plots = [];
  plots.push(plot(root, "node-time", "Node own time per request", "µs", s.nodeTime, s.marks,
    [s.nodeTimeMeaning, note(s.nodeTime)].filter((t) => t).join("; ")));
  plots.push(plot(root, "tracking-error", "Tracking error of the published box", "active-array pixels", s.trackingError,
    s.marks, note(s.trackingError)));
  if (s.marks.dropped) {
    root.append(element("p", { class: "note" }, [s.marks.dropped + " further marks are not drawn"]));
  }
  const pictures = snapshots(root);
  const loaded = new Promise((resolve) => {
    if (document.readyState === "complete") resolve();
    else addEventListener("load", resolve);
  });
  Promise.all([...plots, loaded]).then(() => {
    status.snapshots.loaded = pictures.filter((img) => img.complete && img.naturalWidth > 0).length;
    status.drawn = true;
    status.title = document.querySelector("h1").textContent;
    status.warnings = [...document.querySelectorAll(".stopped")].map((e) => e.textContent);
    document.getElementById("report-status").textContent = JSON.stringify(status);
  });
})();
