// An empty unit: the layers of this project exist only to be linked in a circle.
