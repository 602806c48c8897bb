% Random calls of every class, shape and value: each one either runs and
% returns well-formed outputs of the documented sizes, or is refused through
% a quenmir error; none crashes Octave or touches an input.
rand('state', 11);
randn('state', 11);
pool = {[], 0, -0, 1, 2, -1, 5.5, NaN, Inf, -Inf, 1e10, -3e9, 2^31, 51130564, 6, 7, 9, 15, 33, ...
        zeros(0, 3), ones(3, 0), ones(1, 2), ones(3, 1), ones(3, 4), ones(7, 3), ones(3, 1, 2), randn(1, 100), ...
        @sin, {}, {1}, struct(), 'x', true, int8(3), uint64(7), single(2), 3 + 4i, sparse(ones(3, 3)), ...
        sparse([], [], [], 3, 3), containers.Map()};
accepted = 0;
refused = 0;
for trial = 1:400
    N = randi(6);
    args = quenmir_valid_call(N);
    for change = 1:randi(3)
        args{randi(18)} = pool{randi(numel(pool))};
    end
    [out, err] = quenmir_call_checked(args, 3);
    if isempty(err)
        accepted = accepted + 1;
        n = fix(args{1}(1));
        G = out{2};
        quenmir_check(isequal(size(out{1}), [6*n+3 1]) && isequal(size(G), [6*n 6*n+3]) ...
                      && isequal(size(out{3}), [6*n 1]) && nzmax(G) == 42*n - 9 && nnz(G) == 42*n - 9, ...
                      'trial %d: accepted call with misshaped outputs', trial);
    else
        refused = refused + 1;
        quenmir_check(strncmp(err.identifier, 'quenmir:', 8) && strncmp(err.message, 'quenmir: ', 9), ...
                      'trial %d: refused by something else: [%s] %s', trial, err.identifier, err.message);
    end
end
printf('%d random calls accepted, %d refused\n', accepted, refused);
quenmir_check(accepted > 0 && refused > 0, 'the sweep should see both outcomes');
disp('PASS test_quenmir_robustness');
