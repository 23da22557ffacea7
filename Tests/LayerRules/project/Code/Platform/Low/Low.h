/*
 * Declares low() so that High.cpp can call it without its body.
 */
#pragma once
int low();
