// A program of one model layer and the layers below it: that it links is the check.

int main() {
    return 0;
}
