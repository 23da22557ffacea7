#pragma once

// Hands the application's colours and facts to the feedback library and
// opens its window.
class Feedback
{
public:
    static void show();
};
