// A program that only starts and ends, for the start-up time with the leak manager tracking
// against the same program without tracking (bench/leak_manager.sh).
int main() {
    return 0;
}
