// A Sentry-compatible service for the whole-program tests: the local server of sentry-testkit,
// whose own parser reads each envelope, on 127.0.0.1 and the port the test gives.
//
//   node sentry_receiver.js NODE_MODULES PORT PROJECT_ID EVENTS_FILE
//
// Each event received is appended to EVENTS_FILE as one JSON line: the event as the service
// read it ("event") and its attachments ("attachments": filename, content type, attachment
// type, size, and the text of text/plain ones). The port is written on standard output once the
// server listens.
'use strict';

const fs = require('fs');
const http = require('http');

const [modules, port, project, eventsFile] = process.argv.slice(2);

// The testkit listens on a port of its own choosing on every address: here it takes the test's
// port, on loopback only.
const listen = http.Server.prototype.listen;
http.Server.prototype.listen = function (...args) {
    const done = args.find((argument) => typeof argument === 'function');
    return listen.call(this, Number(port), '127.0.0.1', done);
};

// The testkit reads request bodies as UTF-8 text, which changes the bytes of binary attachments
// (an archive, a picture) and so every length after them: it is handed the bytes as they came.
const createServer = http.createServer;
http.createServer = function (app) {
    return createServer.call(http, (request, response) => {
        const chunks = [];
        request.on('data', (chunk) => chunks.push(chunk));
        request.on('end', () => {
            request.body = Buffer.concat(chunks);
            request._body = true;  // tells the body parsers that the body is read
            app(request, response);
        });
    });
};

const server = require(modules + '/sentry-testkit')();

function Summary(attachment) {
    const text = attachment.contentType === 'text/plain' ? attachment.text : undefined;
    return {
        filename: attachment.filename,
        contentType: attachment.contentType,
        attachmentType: attachment.attachmentType,
        size: attachment.data.length,
        text,
    };
}

let written = 0;
setInterval(() => {
    const reports = server.testkit.reports();
    for (; written < reports.length; ++written) {
        const report = reports[written];
        fs.appendFileSync(eventsFile, JSON.stringify({
            event: report.originalReport,
            attachments: report.attachments.map(Summary),
        }) + '\n');
    }
}, 20);

server.localServer.start(`http://0123abcd@127.0.0.1:${port}/${project}`).then(() => {
    process.stdout.write(`${port}\n`);
});
