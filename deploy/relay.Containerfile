# The relay server in a container: built on Debian bookworm, run on bookworm-slim with its two shared
# libraries. Build from the repository's root:
#   docker build -f deploy/relay.Containerfile -t shadowvorn-relay .
# The image's command takes the relay's options; see deploy/README.md.
FROM debian:bookworm AS build
WORKDIR /src
COPY . .
# The project's one list of Debian packages (configuring the tree needs all of them).
RUN apt-get update -qq && scripts/install-deps.sh && \
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null && \
    cmake --build build --target shadowvorn-relay -j4 && \
    strip build/apps/shadowvorn-relay/shadowvorn-relay

FROM debian:bookworm-slim
RUN apt-get update -qq && \
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends libenet7 libhiredis0.14 && \
    rm -rf /var/lib/apt/lists/* && \
    useradd --system --no-create-home relay
COPY --from=build /src/build/apps/shadowvorn-relay/shadowvorn-relay /usr/local/bin/shadowvorn-relay
USER relay
# Front port, then one port per shard.
EXPOSE 47500-47504/udp
# SIGTERM ends it cleanly: members are told, its teams leave the shared directory.
STOPSIGNAL SIGTERM
ENTRYPOINT ["/usr/local/bin/shadowvorn-relay"]
CMD ["--address", "0.0.0.0", "--port", "47500", "--shards", "4", "--public-host", "127.0.0.1"]
