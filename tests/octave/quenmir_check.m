function quenmir_check(condition, varargin)
% QUENMIR_CHECK  Fails the running suite with a message when CONDITION is false.
if ~all(condition(:))
    error('quenmir_test:failed', varargin{:});
end
end
